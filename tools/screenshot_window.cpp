// The window as a user sees it after one query, for the README's screenshot (scripts/screenshot
// takes it): opens DATABASE, picks START and DESTINATION, chooses REQUIREMENT, presses Show,
// then shows the window, prints its X window id on a line of its own and runs until closed.
// With OUTPUT (and SIZE, WIDTHxHEIGHT of the window's inside) it instead saves what the
// display shows of the window as OUTPUT, a PNG, once it has been drawn, and ends.

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "app/run.h"
#include "network/road_source.h"
#include "ui/Unit1.h"

namespace {

// Chooses the item whose text is `name` and raises the pick, as a click in the list does.
bool Pick(QComboBox* box, const QString& name) {
  const int index = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) return false;
  box->setCurrentIndex(index);
  emit box->activated(index);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QStringList arguments = QApplication::arguments();
  const int requirement = arguments.size() >= 5 && arguments.size() <= 7 ? arguments[4].toInt() : 0;
  if (requirement < 1 || requirement > 3) {
    std::fputs("usage: screenshot_window DATABASE START DESTINATION 1|2|3 [OUTPUT [SIZE]]\n",
               stderr);
    return 2;
  }
  const QString output = arguments.value(5);
  const QStringList size = arguments.value(6).split(QLatin1Char('x'));
  Message error;
  const auto source = RoadSource::Open(arguments[1], {}, error);
  if (!source) {
    std::fprintf(stderr, "screenshot_window: %s\n", ChineseText(error).c_str());
    return 1;
  }
  int status = 0;
  {
    TForm1 form(*source);
    form.Create();
    if (!Pick(form.ComboBox1, arguments[2]) || !Pick(form.ComboBox2, arguments[3])) {
      std::fputs("screenshot_window: the start or destination road is not listed\n", stderr);
      status = 1;
    } else {
      QRadioButton* const radios[] = {form.RadioButton1, form.RadioButton2, form.RadioButton3};
      radios[requirement - 1]->click();
      form.Button1->click();
      form.show();
      if (!output.isEmpty()) {
        QTest::qWait(1000);  // placed by the window itself
        if (size.size() == 2) form.resize(size[0].toInt(), size[1].toInt());
        QTest::qWait(1500);  // drawn
        const QPixmap shot = form.screen()->grabWindow(form.winId());
        if (!shot.save(output, "PNG")) {
          std::fprintf(stderr, "screenshot_window: cannot write %s\n", qPrintable(output));
          status = 1;
        }
        std::printf("%s: %dx%d\n", qPrintable(output), shot.width(), shot.height());
      } else {
        std::printf("%llu\n", static_cast<unsigned long long>(form.winId()));
        std::fflush(stdout);
        status = QApplication::exec();
      }
    }
  }
  return status;
}
