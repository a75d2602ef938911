// The Qt Core floor: a program that only makes a QCoreApplication and exits. `roadroute
// --version` is this plus the program's own libraries.
#include <QCoreApplication>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  return 0;
}
