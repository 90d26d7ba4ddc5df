// The notification identifier, the click payload's session id and server host, and token text.
#include <QTest>

#include "platform/notification_payload.h"

using namespace varnel::app::platform;

namespace {

// Nests the second map under the aps key of the first, replacing an aps entry that is already
// there. Both maps are taken by value, so the caller's stay unchanged.
QVariantMap withAps(QVariantMap top, QVariantMap aps) {
  top.insert(QStringLiteral("aps"), aps);
  return top;
}
QVariantMap one(const char* key, const QVariant& value) {
  return {{QString::fromLatin1(key), value}};
}

}  // namespace

// QTest::addColumn accepts only types known to the meta-type system. The macro specialises a Qt
// template, so it has to stand outside the namespaces.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

class NotificationPayloadTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A usable id is a whole number that fits in qint64, or text made of an optional sign and ASCII
  // digits. The top level is tried first, then the aps map.
  void sessionId_data() {
    QTest::addColumn<QVariantMap>("payload");
    QTest::addColumn<std::optional<qint64>>("expected");
    const auto none = std::optional<qint64>();
    const auto some = [](qint64 v) { return std::optional<qint64>(v); };
    const auto aps42 = one("session_id", 42);

    QTest::newRow("int") << one("session_id", 42) << some(42);
    // This is 2^53 + 1, the first whole number a double cannot hold. Going through a double would
    // turn it into 9007199254740992.
    QTest::newRow("long long") << one("session_id", qint64(9007199254740993))
                               << some(9007199254740993);
    QTest::newRow("unsigned") << one("session_id", 7u) << some(7);
    QTest::newRow("whole double") << one("session_id", 42.0) << some(42);
    QTest::newRow("fractional double") << one("session_id", 42.5) << none;
    // 1e19 is whole but lies above the qint64 maximum of about 9.22e18. Converting it without a
    // range check would be undefined behaviour.
    QTest::newRow("double out of range") << one("session_id", 1e19) << none;
    // 2^63 is one more than the maximum. A plain cast would turn it into the smallest negative
    // number instead of refusing it.
    QTest::newRow("unsigned beyond int64") << one("session_id", qulonglong(1) << 63) << none;
    QTest::newRow("text") << one("session_id", QStringLiteral("42")) << some(42);
    QTest::newRow("text plus") << one("session_id", QStringLiteral("+42")) << some(42);
    QTest::newRow("text minus") << one("session_id", QStringLiteral("-42")) << some(-42);
    QTest::newRow("text int64 max")
        << one("session_id", QStringLiteral("9223372036854775807")) << some(9223372036854775807);
    // The expected value comes from numeric_limits because the literal would be read as a minus
    // sign applied to 9223372036854775808, which no longer fits.
    QTest::newRow("text int64 min") << one("session_id", QStringLiteral("-9223372036854775808"))
                                    << some(std::numeric_limits<qint64>::min());
    QTest::newRow("text overflow")
        << one("session_id", QStringLiteral("9223372036854775808")) << none;
    // QString::toLongLong skips surrounding spaces and would accept this text and the next, so
    // that conversion alone is not strict enough.
    QTest::newRow("leading space") << one("session_id", QStringLiteral(" 42")) << none;
    QTest::newRow("trailing space") << one("session_id", QStringLiteral("42 ")) << none;
    QTest::newRow("letter among digits") << one("session_id", QStringLiteral("4a2")) << none;
    QTest::newRow("sign alone") << one("session_id", QStringLiteral("-")) << none;
    QTest::newRow("empty text") << one("session_id", QString()) << none;
    // These are digits to QChar::isDigit as well, so the check has to be for 0 to 9 and not for
    // any Unicode digit.
    QTest::newRow("arabic-indic digits") << one("session_id", QStringLiteral("٤٢")) << none;
    // A QVariant holding true converts to the number 1, so the type has to be looked at before the
    // value.
    QTest::newRow("bool") << one("session_id", true) << none;
    QTest::newRow("list") << one("session_id", QVariantList{42}) << none;
    QTest::newRow("missing") << QVariantMap{} << none;
    QTest::newRow("inside aps") << withAps({}, aps42) << some(42);
    // A top-level value that is present but unusable does not end the search: " 42" is refused and
    // the 7 inside aps is taken.
    QTest::newRow("unusable top falls back to aps")
        << withAps(one("session_id", QStringLiteral(" 42")), one("session_id", 7)) << some(7);
    QTest::newRow("usable top wins over aps") << withAps(one("session_id", 5), aps42) << some(5);
    QTest::newRow("aps not a map") << one("aps", QStringLiteral("42")) << none;
    QTest::newRow("aps without id") << withAps({}, one("server_host", QStringLiteral("x"))) << none;
  }
  void sessionId() {
    QFETCH(QVariantMap, payload);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(extractSessionId(payload), expected);
  }

  void serverHost_data() {
    QTest::addColumn<QVariantMap>("payload");
    QTest::addColumn<std::optional<QString>>("expected");
    const auto none = std::optional<QString>();
    const auto some = [](const char* v) { return std::optional<QString>(QString::fromUtf8(v)); };

    // Only the letter case changes; the port stays part of the host text.
    QTest::newRow("lower-cased") << one("server_host", QStringLiteral("Support.Example.COM:8443"))
                                 << some("support.example.com:8443");
    // Ü has to become ü, which a conversion of ASCII letters alone would miss.
    QTest::newRow("non-ascii lower-cased")
        << one("server_host", QStringLiteral("BÜCHER.example")) << some("bücher.example");
    // Empty text counts as missing, so the aps map is asked next, and its value is lower-cased
    // too.
    QTest::newRow("empty falls back to aps")
        << withAps(one("server_host", QString()), one("server_host", QStringLiteral("Aps.Host")))
        << some("aps.host");
    QTest::newRow("top wins over aps") << withAps(one("server_host", QStringLiteral("top")),
                                                  one("server_host", QStringLiteral("aps")))
                                       << some("top");
    // A number is refused and not turned into the text "5".
    QTest::newRow("not text") << one("server_host", 5) << none;
    QTest::newRow("missing") << QVariantMap{} << none;
    QTest::newRow("aps not a map") << one("aps", QStringLiteral("host")) << none;
  }
  void serverHost() {
    QFETCH(QVariantMap, payload);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(extractServerHost(payload), expected);
  }

  // Ties the writer to the two readers: if a key name changes on one side only, this fails.
  void localPayloadReadsBack() {
    const QVariantMap payload = notificationPayload(9001, QStringLiteral("support.example:8443"));
    QCOMPARE(extractSessionId(payload), std::optional<qint64>(9001));
    QCOMPARE(extractServerHost(payload),
             std::optional<QString>(QStringLiteral("support.example:8443")));
  }

  void identifier() {
    QCOMPARE(notificationIdentifier(QStringLiteral("support.example:8443"), 42),
             QStringLiteral("vrn-msg-support.example:8443-42"));
    // The minus sign of the id is kept after the separator, hence the two hyphens.
    QCOMPARE(notificationIdentifier(QStringLiteral("a.example"), -3),
             QStringLiteral("vrn-msg-a.example--3"));
    // Two servers can use the same session id, so the host has to keep their identifiers apart.
    QVERIFY(notificationIdentifier(QStringLiteral("a.example"), 42) !=
            notificationIdentifier(QStringLiteral("b.example"), 42));
  }

  void tokenText_data() {
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << QString();
    // Every byte gives two digits, so 0x0f becomes 0f and not f.
    QTest::newRow("one byte") << QByteArray("\x0f", 1) << QStringLiteral("0f");
    // The length is passed explicitly because the data starts with a zero byte, at which a C
    // string would already end.
    QTest::newRow("zeros kept") << QByteArray("\x00\x00\x01", 3) << QStringLiteral("000001");
    QTest::newRow("lower case, byte order")
        << QByteArray::fromHex("DEADBEEF00ff10") << QStringLiteral("deadbeef00ff10");
    QTest::newRow("32 bytes") << QByteArray(32, '\xab') << QStringLiteral("ab").repeated(32);
  }
  void tokenText() {
    QFETCH(QByteArray, token);
    QFETCH(QString, expected);
    QCOMPARE(deviceTokenText(token), expected);
  }
};

QTEST_GUILESS_MAIN(NotificationPayloadTest)
#include "tst_notification_payload.moc"
