// The conversation's pure rules: time line, bubble kinds, attachment texts, the reveal rule and
// a failed send's way back into its draft.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "views/conversation/attachment_support.h"
#include "views/conversation/bubble_rules.h"
#include "views/conversation/conversation_drafts.h"
#include "views/conversation/open_rule.h"
#include "views/conversation/short_time.h"

using varnel::app::bindings::FfiMessage;
namespace views = varnel::app::views;
namespace attachment = varnel::app::views::attachment;

namespace {

// Value-initialises the message, so optional fields not set here, such as the body and the
// attachment fields, are absent until a test fills them in. A missing senderName likewise means
// absent, which is different from an empty name.
FfiMessage message(const QString& senderType, const QString& messageType,
                   std::optional<QString> senderName = std::nullopt) {
  FfiMessage m{};
  m.id = 1;
  m.sessionId = 7;
  m.senderType = senderType;
  m.messageType = messageType;
  m.senderName = std::move(senderName);
  return m;
}

// Keeps absent and empty apart: std::nullopt leaves the name, type or size out, while an empty
// string is a value of its own, and the attachment rules answer differently to the two.
FfiMessage withAttachment(std::optional<QString> name, std::optional<QString> mime,
                          std::optional<int64_t> size = std::nullopt) {
  FfiMessage m = message(QStringLiteral("customer"), QStringLiteral("file"));
  m.attachmentUrl = QStringLiteral("/files/1");
  m.attachmentName = std::move(name);
  m.attachmentMime = std::move(mime);
  m.attachmentSize = size;
  return m;
}

}  // namespace

// Checks plain functions by table: Qt Test runs a slot once for each row that the function with
// the same name plus _data adds. Inputs are messages built by the two helpers above, or strings
// and palettes, and no server or model is involved; the reveal rule alone needs a real file, which
// it gets in a temporary directory. Expected values hold the rule, so a changed rule shows up as
// the named row that fails.
class ConversationRulesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The accepted shape is narrow: date, capital T, time with whole seconds, then Z or an offset
  // with a colon. The refused rows mostly depart from it in one place each, so a loosened parser
  // fails in a row that says where.
  void shortTime_data() {
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("expected");  // in UTC, 24-hour; "" for no time line
    QTest::newRow("Z") << "2026-12-16T14:05:00Z"
                       << "14:05";
    QTest::newRow("+02:00") << "2026-12-16T14:05:00+02:00"
                            << "12:05";
    // The zone lies 5 h 30 min behind UTC, so the offset is added: 14:05 becomes 19:35. The row
    // above subtracts its two hours and gets 12:05.
    QTest::newRow("-05:30") << "2026-12-16T14:05:00-05:30"
                            << "19:35";
    // A fraction is not cut off; it leaves the message without a time line.
    QTest::newRow("fraction") << "2026-12-16T14:05:00.250Z"
                              << "";
    QTest::newRow("blank for T") << "2026-12-16 14:05:00"
                                 << "";
    QTest::newRow("blank with zone") << "2026-12-16 14:05:00+01:00"
                                     << "";
    QTest::newRow("no zone") << "2026-12-16T14:05:00"
                             << "";
    // The shape is right but the day does not exist, so checking the pattern alone is not enough.
    QTest::newRow("30 February") << "2026-02-30T10:00:00Z"
                                 << "";
    // Must not be read as midnight of the following day, which ISO parsers may do.
    QTest::newRow("hour 24") << "2026-12-16T24:00:00Z"
                             << "";
    QTest::newRow("offset without colon") << "2026-12-16T14:05:00+0200"
                                          << "";
    QTest::newRow("lower-case z") << "2026-12-16T14:05:00z"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
    // The last digit of the minutes is an Arabic-Indic five. QChar::isDigit() accepts such digits,
    // so a check built on it would let this stamp through.
    QTest::newRow("non-ASCII digit") << QStringLiteral("2026-12-16T14:0٥:00Z") << "";
  }
  void shortTime() {
    QFETCH(QString, stamp);
    QFETCH(QString, expected);
    // Locale and zone are passed in, so the result depends neither on the machine's language nor
    // on its time zone.
    const auto text = views::shortTime(stamp, QLocale(QLocale::German), QTimeZone::utc());
    // An absent result becomes an empty string here, which matches the "" used in the rows for a
    // stamp without a time line.
    QCOMPARE(text.value_or(QString()), expected);
  }
  void shortTimeAbsent() { QVERIFY(!views::shortTime(std::nullopt).has_value()); }

  // Hours and minutes whatever the locale: the C locale's short format carries seconds.
  void shortTimeLocales_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("C") << QLocale::c() << "14:05";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "14:05";
    QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << "2:05 PM";
    // The locale's own separator is kept, so the dot must survive when the seconds are removed.
    QTest::newRow("Finnish") << QLocale(QLocale::Finnish, QLocale::Finland) << "14.05";
  }
  void shortTimeLocales() {
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    // The stamp carries 9 seconds, so seconds left in by a locale's format would show up as an
    // extra ":09".
    const auto text =
        views::shortTime(QStringLiteral("2026-12-16T14:05:09Z"), locale, QTimeZone::utc());
    // Some locale data puts a narrow no-break space (U+202F) before PM. It is turned into an
    // ordinary blank so that the row matches with either.
    QCOMPARE(text.value_or(QString()).replace(QChar(0x202F), u' '), expected);
  }

  // Seconds go together with the separator before them, and a fraction goes with them: "h:mm:ss
  // AP" loses ":ss" and becomes "h:mm AP". What follows the seconds stays.
  void hoursAndMinutesFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("seconds") << "HH:mm:ss"
                             << "HH:mm";
    QTest::newRow("seconds and fraction") << "HH:mm:ss.zzz"
                                          << "HH:mm";
    QTest::newRow("12 hours") << "h:mm:ss AP"
                              << "h:mm AP";
    QTest::newRow("dots") << "HH.mm.ss"
                          << "HH.mm";
    // The quoted h is literal text, not an hour field, so it has to come through untouched along
    // with its quotes.
    QTest::newRow("quoted letters") << "HH 'h' mm"
                                    << "HH 'h' mm";
    // A format without both hours and minutes is not repaired but replaced by "HH:mm"; the empty
    // format gets the same.
    QTest::newRow("no minutes") << "HH"
                                << "HH:mm";
    QTest::newRow("nothing") << ""
                             << "HH:mm";
  }
  void hoursAndMinutesFormat() {
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(views::hoursAndMinutesFormat(format), expected);
  }

  void bubbleKinds_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("hasName");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("trailing");
    QTest::addColumn<bool>("senderShown");
    QTest::addColumn<bool>("whiteText");
    using K = views::BubbleKind;
    // The note type wins over the sender for the kind, yet the bubble stays on the trailing side
    // because that depends on the sender alone. An agent's name is left out even when there is
    // one.
    QTest::newRow("agent note") << "agent"
                                << "note" << true << int(K::note) << true << false << false;
    QTest::newRow("agent reply") << "agent"
                                 << "text" << true << int(K::agentReply) << true << false << true;
    QTest::newRow("customer, no name")
        << "customer"
        << "text" << false << int(K::other) << false << false << false;
    QTest::newRow("bot with name") << "bot"
                                   << "text" << true << int(K::other) << false << true << false;
    QTest::newRow("system with name")
        << "system"
        << "system" << true << int(K::other) << false << true << false;
    QTest::newRow("unknown sender") << "unknown"
                                    << "text" << true << int(K::other) << false << true << false;
    // The counterpart of the agent's note: the same kind, but on the leading side and with the
    // name shown.
    QTest::newRow("customer note") << "customer"
                                   << "note" << true << int(K::note) << false << true << false;
    // Senders are compared with case, so "Agent" is not an agent: the message gets the ordinary
    // bubble on the leading side.
    QTest::newRow("Agent capitalised")
        << "Agent"
        << "text" << false << int(K::other) << false << false << false;
  }
  // One message goes through four functions that must agree. The sender line appears when a name
  // is present and the sender is not the agent; white text belongs to the agent's reply alone.
  void bubbleKinds() {
    QFETCH(QString, sender);
    QFETCH(QString, type);
    QFETCH(bool, hasName);
    QFETCH(int, kind);
    QFETCH(bool, trailing);
    QFETCH(bool, senderShown);
    QFETCH(bool, whiteText);
    const FfiMessage m = message(
        sender, type, hasName ? std::optional<QString>(QStringLiteral("Lisa")) : std::nullopt);
    QCOMPARE(int(views::bubbleKind(m)), kind);
    QCOMPARE(views::isAgentMessage(m), trailing);
    QCOMPARE(views::senderLine(m).has_value(), senderShown);
    QPalette palette;
    // Text is set to black so that white can only come from the bubble rule and not from the
    // palette of a dark theme.
    palette.setColor(QPalette::Text, Qt::black);
    QCOMPARE(views::bubbleTextColor(views::bubbleKind(m), palette) == QColor(Qt::white), whiteText);
  }
  void bubbleColours() {
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(108, 92, 231));
    QCOMPARE(views::bubbleColor(views::BubbleKind::agentReply, palette), QColor(108, 92, 231));
    // Alpha is compared in whole percent, because QColor stores it with limited precision and 0.25
    // need not come back exactly.
    QCOMPARE(qRound(views::bubbleColor(views::BubbleKind::note, palette).alphaF() * 100), 25);
    const QColor gray = views::bubbleColor(views::BubbleKind::other, palette);
    QCOMPARE(qRound(gray.alphaF() * 100), 20);
    // Equal red and blue are enough to catch a tint taken from the highlight colour, whose 108 and
    // 231 differ, without fixing the shade of gray.
    QCOMPARE(gray.red(), gray.blue());
  }
  void bubbleTextAndAttachment() {
    FfiMessage m = message(QStringLiteral("agent"), QStringLiteral("text"));
    // The body is absent here, and a dash stands in for it. The next case sets an empty body,
    // which is a different thing and gets no dash.
    QCOMPARE(views::bubbleText(m), QStringLiteral("—"));
    m.body = QString();
    QCOMPARE(views::bubbleText(m), QString());  // an empty body stays empty
    // Markup and links come back character for character; this function neither strips nor
    // converts them.
    m.body = QStringLiteral("<b>Hallo</b> https://x.test");
    QCOMPARE(views::bubbleText(m), QStringLiteral("<b>Hallo</b> https://x.test"));
    QVERIFY(!views::hasAttachment(m));
    // The URL alone makes an attachment: name, type and size are still absent at this point.
    m.attachmentUrl = QStringLiteral("/f");
    QVERIFY(views::hasAttachment(m));
    // The accent style goes with the agent's reply bubble. Turning the same message into a note
    // removes it, and so does changing the sender to a customer.
    QVERIFY(views::attachmentOnAccent(m));
    m.messageType = QStringLiteral("note");
    QVERIFY(!views::attachmentOnAccent(m));
    m.senderType = QStringLiteral("customer");
    m.messageType = QStringLiteral("text");
    QVERIFY(!views::attachmentOnAccent(m));
  }

  // The extension decides first and the MIME type is asked when the extension settles nothing. Of
  // the types, the image ones lead to a symbol of their own, which is why application/pdf without
  // a name yields the plain "doc" and not the "doc.richtext" of a .pdf name.
  void symbols_data() {
    QTest::addColumn<QString>("name");  // "<none>" for an absent name
    QTest::addColumn<QString>("mime");  // "" for absent
    QTest::addColumn<QString>("symbol");
    QTest::newRow("no name, image/png") << "<none>"
                                        << "image/png"
                                        << "photo";
    QTest::newRow("no name, application/pdf") << "<none>"
                                              << "application/pdf"
                                              << "doc";
    QTest::newRow(".PDF") << "Rechnung.PDF"
                          << ""
                          << "doc.richtext";
    QTest::newRow(".JPEG") << "Foto.JPEG"
                           << ""
                           << "photo";
    // MIME types are compared with case, unlike extensions: "Image/png" is not recognised as an
    // image, while "Foto.JPEG" is.
    QTest::newRow("Image/png capital") << "scan"
                                       << "Image/png"
                                       << "doc";
    // The last extension counts, so ".gz" decides here and not ".tar".
    QTest::newRow(".tar.gz") << "backup.tar.gz"
                             << ""
                             << "doc.zipper";
    // Neither the extension nor the text type is known to the rule, so both steps fall through to
    // "doc".
    QTest::newRow(".markdown") << "notes.markdown"
                               << "text/markdown"
                               << "doc";
    QTest::newRow(".pdf beats image mime") << "a.pdf"
                                           << "image/png"
                                           << "doc.richtext";
    QTest::newRow(".csv") << "liste.csv"
                          << ""
                          << "doc.text";
    QTest::newRow(".numbers") << "tabelle.numbers"
                              << ""
                              << "tablecells";
    // A name ending in a dot has an empty extension and must fall through like a name without one.
    QTest::newRow("trailing dot") << "datei."
                                  << ""
                                  << "doc";
    QTest::newRow("empty name") << ""
                                << "image/gif"
                                << "photo";
  }
  void symbols() {
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(QString, symbol);
    const FfiMessage m = withAttachment(
        name == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(name),
        mime.isEmpty() ? std::nullopt : std::optional<QString>(mime));
    QCOMPARE(attachment::symbol(m), symbol);
  }

  // Absent is written as -2 because -1 is itself a case under test: a negative size is left out of
  // the label, whereas 0 is shown as "0 Bytes".
  void labels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");  // -2: absent
    QTest::addColumn<QString>("label");
    QTest::newRow("no name") << "<none>" << qint64(-2) << "Datei öffnen: Anhang";
    QTest::newRow("size 0") << "a.txt" << qint64(0) << "Datei öffnen: a.txt, 0 Bytes";
    QTest::newRow("size -1") << "a.txt" << qint64(-1) << "Datei öffnen: a.txt";
    QTest::newRow("one byte") << "a.txt" << qint64(1) << "Datei öffnen: a.txt, 1 Byte";
    // Units are powers of 1000: 1500 / 1000 gives 1,5 kB, where 1024 would give about 1,46. The
    // decimal comma is the German form.
    QTest::newRow("SI kilobytes") << "a.txt" << qint64(1500) << "Datei öffnen: a.txt, 1,5 kB";
    // An empty name is not replaced by "Anhang"; that word is for an absent name, so the label
    // simply ends after the colon and blank.
    QTest::newRow("empty name") << "" << qint64(-2) << "Datei öffnen: ";
  }
  void labels() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, label);
    const FfiMessage m = withAttachment(
        name == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(name), std::nullopt,
        size == -2 ? std::nullopt : std::optional<int64_t>(size));
    QCOMPARE(attachment::accessibleLabel(m), label);
    QCOMPARE(attachment::displayName(m),
             name == QLatin1String("<none>") ? QStringLiteral("Anhang") : name);
  }

  // Name and content can each demand a reveal by themselves. The rows give some files a telling
  // name with harmless-looking text and one a telling content under an image name.
  void revealRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("reveal");
    // The literal is split after "\x7f" because the E that follows is a hex digit and would be
    // read as part of the escape. Lengths are given since the data contains zero bytes, at which a
    // plain C string would end; the result is 7 + 9 + 4 + 64 = 84 bytes.
    const QByteArray elf = QByteArray(
                               "\x7f"
                               "ELF\x02\x01\x01",
                               7) +
                           QByteArray(9, '\0') + QByteArray("\x02\x00\x3e\x00", 4) +
                           QByteArray(64, '\0');
    QTest::newRow("pdf") << "rechnung.pdf" << QByteArray("%PDF-1.4\n%\xe2\xe3\n") << false;
    QTest::newRow("txt") << "notiz.txt" << QByteArray("Hallo\n") << false;
    QTest::newRow("png") << "foto.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << false;
    QTest::newRow(".desktop") << "start.desktop"
                              << QByteArray("[Desktop Entry]\nType=Application\nExec=sh\n") << true;
    // The content has no interpreter line, so the extension alone has to lead to the reveal.
    QTest::newRow(".sh") << "install.sh" << QByteArray("echo hallo\n") << true;
    QTest::newRow(".jar") << "tool.jar" << QByteArray("PK\x03\x04", 4) << true;
    // The reverse case: the name says image, and what is in the file overrules it.
    QTest::newRow("ELF named .png") << "bild.png" << elf << true;
    QTest::newRow(".deb") << "paket.deb" << QByteArray("!<arch>\ndebian-binary   ") << true;
    QTest::newRow(".exe") << "setup.exe" << QByteArray("MZ\x90\x00", 4) << true;
  }
  void revealRule() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, reveal);
    // The rule takes a path and looks into the file, so a real one is written under the row's
    // name. It is closed before the call so that the content can be read, and the directory is
    // removed with everything in it at the end of the row.
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(views::revealInsteadOfOpen(file.fileName()), reveal);
  }

  // The failed text goes in front of what was typed since, with a line break between: "Neu"
  // becomes "Hallo\nNeu". The result is a note as soon as either part was one, so a note never
  // turns into a reply by being merged.
  void failedSendIntoDraft_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("draftNote");
    QTest::addColumn<bool>("failedNote");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("note");
    // With nothing typed there is nothing to merge: the failed send decides the kind, and the note
    // switch left on in the empty draft is dropped.
    QTest::newRow("empty: the failed reply") << "" << true << false << "Hallo" << false;
    QTest::newRow("empty: the failed note") << "" << false << true << "Hallo" << true;
    QTest::newRow("typed reply, failed reply") << "Neu" << false << false << "Hallo\nNeu" << false;
    QTest::newRow("typed reply, failed note") << "Neu" << false << true << "Hallo\nNeu" << true;
    QTest::newRow("typed note, failed reply") << "Neu" << true << false << "Hallo\nNeu" << true;
    // Emptiness is judged without trimming, so a single blank is kept after the line break.
    QTest::newRow("a blank counts as typed") << " " << false << false << "Hallo\n " << false;
  }
  void failedSendIntoDraft() {
    QFETCH(QString, draft);
    QFETCH(bool, draftNote);
    QFETCH(bool, failedNote);
    QFETCH(QString, text);
    QFETCH(bool, note);
    // Called on the class with plain values, so the merge is tested without a model or a signed-in
    // account.
    const auto after = views::ConversationDrafts::withFailedSend(
        {draft, draftNote}, QStringLiteral("Hallo"), failedNote);
    QCOMPARE(after.text, text);
    QCOMPARE(after.note, note);
  }
};

QTEST_MAIN(ConversationRulesTest)
#include "tst_conversation_rules.moc"
