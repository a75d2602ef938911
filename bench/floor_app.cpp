// The floor of the whole-process figures: a Qt Widgets program that creates one window,
// shows it, lets the event loop run once and exits. Whatever the headless query costs above
// this is the query's own.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(640, 480);
  window.setWindowTitle(QStringLiteral("qt_floor"));
  window.show();
  QApplication::processEvents();
  return 0;
}
