#include "form/form_model.h"
#include "routes/record_picks.h"

void FormModel::PickStartRecord(std::size_t) {}
void FormModel::PickDestinationRecord(std::size_t) {}
ShowResult FormModel::ShowRequested(const ShowRequest& request) { return Show(state_, request); }
void FormModel::KeepShownRoute(const ShowResult&) {}
void FormModel::ForgetStartRecord() {}
void FormModel::ForgetDestinationRecord() {}
