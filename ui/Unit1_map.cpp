// The window's handlers for picks made on the map, and the map's place in the window.
#include <exception>

#include "ui/Unit1.h"
#include "ui/map_side.h"
#include "ui/window_frame.h"

void TForm1::SetUpMap() {
  map_side_ = new MapSide(*frame_, *alerts_, this);
  connect(map_side_, &MapSide::startPicked, this,
          [this](std::size_t record) { PickStartRecord(record); });
  connect(map_side_, &MapSide::destinationPicked, this,
          [this](std::size_t record) { PickDestinationRecord(record); });
}

void TForm1::PickStartRecord(std::size_t record) {
  try {
    ReadControls();
    model_.PickStartRecord(record);
    ShowModel();
  } catch (const std::exception& e) {
    alerts_->error(QString::fromUtf8(e.what()));
  }
}

void TForm1::PickDestinationRecord(std::size_t record) {
  try {
    ReadControls();
    model_.PickDestinationRecord(record);
    ShowModel();
  } catch (const std::exception& e) {
    alerts_->error(QString::fromUtf8(e.what()));
  }
}
