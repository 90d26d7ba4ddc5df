// The attachment folder: cache folder, application id, "Anhaenge"; nothing is created.
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "platform/attachment_directory.h"

using varnel::app::platform::attachmentDirectory;

// Checks how the attachment path is put together from the cache folder, the desktop file name and
// a fixed last part. Both inputs are state of the whole process, an environment variable and a
// static application property, so each test sets them before the call and puts them back where the
// other depends on it.
class AttachmentDirectoryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void composedUnderTheCacheFolder_data() {
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("folder");
    QTest::newRow("no id") << QString() << QStringLiteral("de.varnel.support");
    QTest::newRow("own id") << QStringLiteral("org.example.Other")
                            << QStringLiteral("org.example.Other");
    // Used as a folder name, this id or the next would lead out of the cache folder, so the
    // default id takes its place.
    QTest::newRow("id with a slash")
        << QStringLiteral("../x") << QStringLiteral("de.varnel.support");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("de.varnel.support");
  }
  void composedUnderTheCacheFolder() {
    QFETCH(QString, appId);
    QFETCH(QString, folder);
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QGuiApplication::setDesktopFileName(appId);

    const QString dir = attachmentDirectory();
    QCOMPARE(dir, cache.path() + u'/' + folder + QStringLiteral("/Anhaenge"));
    // Asking for the path must not create even the parent folder.
    QVERIFY(!QDir(cache.path() + u'/' + folder).exists());
    // The test below expects the default id, so the name must not linger.
    QGuiApplication::setDesktopFileName(QString());
  }

  void homeCacheWithoutXdgVariable() {
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_CACHE_HOME");
    QCOMPARE(attachmentDirectory(),
             QDir::homePath() + QStringLiteral("/.cache/de.varnel.support/Anhaenge"));
    qputenv("XDG_CACHE_HOME", saved);
  }
};

QTEST_GUILESS_MAIN(AttachmentDirectoryTest)
#include "tst_attachment_directory.moc"
