// The program's message box on a real X server: the window asks the window manager for a
// title and a close button only (no minimise, no maximise), and under a window manager
// (openbox, when it is installed) maximising is not among the actions it allows. The screen with the
// box in its frame is saved to PNG (VESKO_SHOTS_DIR, else a temporary folder).
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

#include "XShape.h"
#include "platform/Dialogs.h"

namespace {

xcb_connection_t* connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name) {
  xcb_connection_t* c = connection();
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// The 32-bit values of a window property (empty when it is not set).
QList<quint32> windowProperty(xcb_window_t window, const char* name) {
  xcb_connection_t* c = connection();
  xcb_flush(c);
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(name), XCB_ATOM_ANY, 0, 64), nullptr);
  QList<quint32> out;
  if (r && r->format == 32) {
    const auto* v = static_cast<const quint32*>(xcb_get_property_value(r));
    for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i) out << v[i];
  }
  std::free(r);
  return out;
}

QString atomName(xcb_atom_t a) {
  xcb_connection_t* c = connection();
  xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
  const QString name = r ? QString::fromLatin1(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r)) : QString();
  std::free(r);
  return name;
}

// Shows a message box through Dialogs and runs `look` on it once it is on screen.
// The box is owned by a window, as the program's boxes are.
// Returns what went wrong, empty when the box was seen.
QString withBox(const QString& text, const QString& caption, Dialogs::Icon icon,
                const std::function<void(QMessageBox*)>& look) {
  QWidget owner;
  owner.resize(600, 400);
  owner.show();
  // A window manager on a busy machine may take seconds to map the window.
  if (!QTest::qWaitForWindowExposed(&owner, 20000)) return QStringLiteral("the owner window was never exposed");
  bool seen = false;
  QTimer finder;
  QObject::connect(&finder, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    finder.stop();
    seen = true;
    look(box);
    box->reject();
  });
  finder.start(50);
  Dialogs::instance().message(&owner, text, caption, icon);
  return seen ? QString() : QStringLiteral("the box never became the active modal window");
}

}  // namespace

class TstMessageBoxXcb : public QObject {
  Q_OBJECT
  QProcess wm_;

 private Q_SLOTS:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) return;
    wm_.start(openbox, {QStringLiteral("--sm-disable")});
    QVERIFY(wm_.waitForStarted());
    // The window manager is there once it names itself on the root window.
    const xcb_window_t root = connection() ? xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root : 0;
    QTRY_VERIFY_WITH_TIMEOUT(!windowProperty(root, "_NET_SUPPORTING_WM_CHECK").isEmpty(), 10000);
    // Openbox names itself before it handles requests, and a window mapped in between is
    // never managed (it stays unmapped). It is ready once it has put a probe window on screen.
    bool ready = false;
    for (int attempt = 0; attempt < 5 && !ready; ++attempt) {
      QWidget probe;
      probe.resize(100, 100);
      probe.show();
      ready = QTest::qWaitForWindowExposed(&probe, 3000);
    }
    QVERIFY2(ready, "the window manager put no window on screen");
  }
  void cleanupTestCase() {
    if (wm_.state() == QProcess::NotRunning) return;
    wm_.terminate();
    wm_.waitForFinished(5000);
  }

  void titleAndCloseOnly() {
    const bool managed = wm_.state() == QProcess::Running;
    QList<quint32> motif, allowed;
    QImage screen;
    const QString failed = withBox(
        QStringLiteral("已成功备份至：/home/wu/数据备份_2026-12-16.db"),
        QStringLiteral("恢复备份：检查备份文件并替换当前的数据库"), Dialogs::Icon::Information, [&](QMessageBox* box) {
          const auto id = static_cast<xcb_window_t>(box->winId());
          motif = windowProperty(id, "_MOTIF_WM_HINTS");
          if (managed) {
            // A window manager slowed by a busy machine may take its time to manage the box.
            QTRY_VERIFY_WITH_TIMEOUT(!windowProperty(id, "_NET_WM_ALLOWED_ACTIONS").isEmpty(), 20000);
            allowed = windowProperty(id, "_NET_WM_ALLOWED_ACTIONS");
            QTest::qWait(200);  // the frame drawn
            screen = grabXScreen();
          }
        });
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // flags, functions, decorations: MWM_FUNC_MINIMIZE 8, MWM_FUNC_MAXIMIZE 16, MWM_FUNC_ALL 1;
    // MWM_DECOR_MINIMIZE 32, MWM_DECOR_MAXIMIZE 64, MWM_DECOR_ALL 1.
    QVERIFY(motif.size() >= 3);
    QVERIFY2(!(motif[1] & (1 | 8 | 16)), qPrintable(QString::number(motif[1])));
    QVERIFY2(!(motif[2] & (1 | 32 | 64)), qPrintable(QString::number(motif[2])));
    QVERIFY(motif[1] & 32);  // MWM_FUNC_CLOSE
    if (!managed) {
      qInfo("no window manager installed: the actions it allows were not checked");
      return;
    }
    QString dir = qEnvironmentVariable("VESKO_SHOTS_DIR");
    if (dir.isEmpty()) dir = QDir::temp().filePath(QStringLiteral("kit-shots"));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(screen.save(QDir(dir).filePath(QStringLiteral("messagebox_under_wm.png"))));
    qInfo("%s", qPrintable(QDir(dir).filePath(QStringLiteral("messagebox_under_wm.png"))));
    // The window manager draws no maximise button and allows no maximising. (Openbox keeps
    // the minimise action in its window menu whatever a window asks; the button goes with
    // the decoration hint checked above.)
    QStringList actions;
    for (quint32 a : allowed) actions << atomName(a);
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(actions.join(u' ')));
    for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
      QVERIFY2(!actions.contains(QLatin1String(refused)), qPrintable(actions.join(u' ')));
  }
};

QTEST_MAIN(TstMessageBoxXcb)
#include "tst_message_box_xcb.moc"
