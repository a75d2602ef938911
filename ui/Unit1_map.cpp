// The window's handlers for picks made on the map, and the map's place in the window.
#include <exception>

#include "form/error_text.h"
#include "ui/Unit1.h"
#include "ui/map_side.h"
#include "ui/window_frame.h"
#include "ui/window_texts.h"

void TForm1::SetUpMap() {
  map_side_ = new MapSide(*frame_, *alerts_, this);
  connect(map_side_, &MapSide::startPicked, this,
          [this](std::size_t record) { PickStartRecord(record); });
  connect(map_side_, &MapSide::destinationPicked, this,
          [this](std::size_t record) { PickDestinationRecord(record); });
}

void TForm1::PickOnMap(const std::function<void()>& pick) {
  try {
    ReadControls();
    // A pick on a large network takes as long as one from the list, and is run the same way;
    // a cancelled one leaves the window as it was.
    RunLong(tr("正在尋找路線…"), pick);
    ShowModel();
  } catch (const std::exception& e) {
    alerts_->error(WindowText(ErrorMessage(e)));
  }
}

void TForm1::PickStartRecord(std::size_t record) {
  PickOnMap([this, record] { model_.PickStartRecord(record); });
}

void TForm1::PickDestinationRecord(std::size_t record) {
  PickOnMap([this, record] { model_.PickDestinationRecord(record); });
}
