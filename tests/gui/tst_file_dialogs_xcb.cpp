// File dialogs: each kind of file starts in the folder last used for it and a save
// proposes a dated name; on a real X server the dialogs, standard buttons and context
// menus speak Chinese once the program has loaded Qt's translations.
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "XShape.h"
#include "app/Program.h"
#include "settings/FileFolders.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"

class TstFileDialogs : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { installQtTranslations(*qApp); }

  // A save proposes what_<today>.suffix in the kind's last folder; an open starts there;
  // a cancelled dialog keeps the folder; a folder that has gone falls back to home.
  void foldersByKind() {
    TempInstall install;
    FakeDialogs dialogs;
    FakeClock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    QTemporaryDir sheets, lists;
    const QString home = QDir::homePath();

    dialogs.queueFile(sheets.filePath(QStringLiteral("a.xlsx")));
    FileFolders::saveFile(nullptr, FileKind::SentLogSheet, QString(), QStringLiteral("发送记录"), QString(),
                          QStringLiteral("xlsx"));
    QCOMPARE(dialogs.fileAsks[0].dir, QDir(home).filePath(QStringLiteral("发送记录_2026-12-16.xlsx")));

    clock.advance(24LL * 3600 * 1000);
    FileFolders::saveFile(nullptr, FileKind::SentLogSheet, QString(), QStringLiteral("发送记录"), QString(),
                          QStringLiteral("xlsx"));
    QCOMPARE(dialogs.fileAsks[1].dir, sheets.filePath(QStringLiteral("发送记录_2026-12-17.xlsx")));

    // Another kind has a folder of its own.
    dialogs.queueFile(lists.filePath(QStringLiteral("n.txt")));
    QCOMPARE(FileFolders::openFile(nullptr, FileKind::NumberList, QString(), QString()),
             lists.filePath(QStringLiteral("n.txt")));
    QCOMPARE(dialogs.fileAsks[2].dir, home);
    FileFolders::openFile(nullptr, FileKind::NumberList, QString(), QString());  // cancelled
    FileFolders::openFile(nullptr, FileKind::NumberList, QString(), QString());
    QCOMPARE(dialogs.fileAsks[4].dir, lists.path());
    FileFolders::saveFile(nullptr, FileKind::NumberText, QString(), QStringLiteral("发送号码"), QString(), QString());
    QCOMPARE(dialogs.fileAsks[5].dir, QDir(home).filePath(QStringLiteral("发送号码_2026-12-17")));

    // The folders are kept in lumex.ini; one that has gone is not proposed.
    QVERIFY(QFile::exists(install.file(QStringLiteral("lumex.ini"))));
    sheets.remove();
    QCOMPARE(FileFolders::folder(FileKind::SentLogSheet), home);
    QCOMPARE(FileFolders::folder(FileKind::NumberList), lists.path());
  }

  void standardTextsInChinese() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    QLineEdit edit(QStringLiteral("13800000001"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text().section(u'\t', 0, 0);
    QVERIFY2(
        std::any_of(items.begin(), items.end(), [](const QString& t) { return t.startsWith(QStringLiteral("复制")); }),
        qPrintable(items.join(u'|')));
  }

  // The save dialog as the user sees it on the X server.
  void realSaveDialog() {
    QTemporaryDir dir;
    QFileDialog dialog(nullptr, QStringLiteral("Excel导出"), dir.filePath(QStringLiteral("发送记录_2026-12-16.xlsx")),
                       QStringLiteral("Excel 工作簿 (*.xlsx)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList buttons;
    QImage shot;
    QTimer::singleShot(0, &dialog, [&] {
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      for (QPushButton* b : dialog.findChildren<QPushButton*>()) buttons << b->text();
      QCoreApplication::processEvents();
      shot = grabXScreen().copy(dialog.frameGeometry());
      dialog.reject();
    });
    dialog.exec();
    QVERIFY2(buttons.contains(QStringLiteral("取消")), qPrintable(buttons.join(u'|')));
    QVERIFY2(buttons.contains(QStringLiteral("保存(&S)")) || buttons.contains(QStringLiteral("保存")),
             qPrintable(buttons.join(u'|')));
    const QString out = qEnvironmentVariable("VESKO_SHOTS_DIR", QDir::tempPath() + QStringLiteral("/vesko-shots"));
    QDir().mkpath(out);
    QVERIFY(!shot.isNull());
    shot.save(out + QStringLiteral("/xcb_save_dialog.png"));
  }
};

QTEST_MAIN(TstFileDialogs)
#include "tst_file_dialogs_xcb.moc"
