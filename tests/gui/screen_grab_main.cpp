// The whole screen of a display as a picture, once a program started on it has drawn its window:
//   ambrel-screen-grab OUT.png [DELAY_MS=3000]
// For pictures of the installed window as a user starts it (`ambrel --review FOLDER` under Xvfb),
// where ambrel-screenshot builds the window itself.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: ambrel-screen-grab OUT.png [DELAY_MS]\n";
    return 2;
  }
  QGuiApplication app(argc, argv);
  QThread::msleep(static_cast<unsigned long>(argc > 2 ? std::atoi(argv[2]) : 3000));
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
