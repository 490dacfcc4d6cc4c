// Program entry: the window on top of the engine.

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gui/main_window.h"
#include "shell/program_folder.h"
#include "shell/text_files.h"

namespace {

// SIGTERM (a desktop session ending, a service manager) closes the window like the exit button,
// so the settings are saved. The handler only writes to a pipe; the event loop does the rest.
int g_signalPipe[2] = {-1, -1};

extern "C" void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const auto n = write(g_signalPipe[1], &byte, 1);
}

// Qt wants a runtime folder of the user's own and warns on the terminal without one (a session
// without a login manager, Xvfb): one is made as Qt would, without the warning.
void EnsureRuntimeFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return;
  const std::string folder = "/tmp/runtime-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0)
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): before any thread starts
}

}  // namespace

constexpr char kUsage[] =
    "Usage: ambrel [--review] [FOLDER]\n"
    "  FOLDER    list the books of FOLDER (the book folder from now on) and show the results\n"
    "  --review  open on the review of the books whose title is not sure (those of FOLDER when given)\n"
    "  --help    this text\n"
    "Qt's own options are taken too, among them -platform NAME (offscreen, xcb, wayland), -display\n"
    "DISPLAY, -style NAME, -geometry WxH+X+Y, -reverse; ambrel-cli is the command line.\n";

int main(int argc, char** argv) {
  // The help needs no display: it is answered before the window's toolkit starts.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  EnsureRuntimeFolder();
  QApplication app(argc, argv);
  // The window's own arguments, Qt's taken out.
  bool review = false;
  QString startFolder;
  for (const QString& a : app.arguments().mid(1)) {
    if (a == "--review") {
      review = true;
    } else if (a.startsWith('-') || !startFolder.isEmpty()) {
      std::fprintf(stderr, "ambrel: %s is no option of the window here\n%s", a.toLocal8Bit().constData(), kUsage);
      return 2;
    } else {
      startFolder = a;
    }
  }
  QApplication::setStyle(QStyleFactory::create("Fusion"));

  std::string folder;
  try {
    folder = ambrel::ResolveProgramFolder();
  } catch (const ambrel::FileError& e) {
    QMessageBox::critical(nullptr, "Ambrel", QString::fromUtf8(e.what()));
    return 1;
  }

  MainWindow form(folder);

  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
      char byte;
      [[maybe_unused]] const auto n = read(g_signalPipe[0], &byte, 1);
      form.closeForSignal();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
  }
  // A session that ends without closing the window still gets the settings saved.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] { form.FormDestroy(); });

  form.show();
  if (review || !startFolder.isEmpty()) form.startOn(startFolder, review);
  return app.exec();
}
