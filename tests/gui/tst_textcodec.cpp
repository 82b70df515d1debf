// The byte-preserving text codec and the error period rule.

#include <QTest>

#include "gui/messagebox.h"
#include "gui/textcodec.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using vorn::gui::DecodeBytes;
using vorn::gui::EncodeText;

namespace {
#ifndef Q_OS_WIN
QString Escapes(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units) s.append(QChar(u));
    return s;
}
#endif
}  // namespace

class TestTextCodec : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void blocksBecomeLines_data() { roundTrip_data(); }
    void blocksBecomeLines();
    void invalidBytesBecomeEscapes();
    void everyByteSurvives();
    void errorPeriod_data();
    void errorPeriod();
};

void TestTextCodec::roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("192.168.1.255") << QStringLiteral("192.168.1.255");
#ifdef Q_OS_WIN
    // Windows: the bytes are in the ANSI code page.
    if (GetACP() == 932) {
        QTest::newRow("shift-jis") << QByteArray("\x93\x8C\x8B\x9E") << QStringLiteral("東京");
        QTest::newRow("half-width katakana")
            << QByteArray("\xCC\xA7\xB2\xD9") << QStringLiteral("ﾌｧｲﾙ");
        QTest::newRow("trail byte 0x5C") << QByteArray("\x95\x5C\\") << QStringLiteral("表\\");
    } else if (GetACP() == 1252) {
        QTest::newRow("latin-1") << QByteArray("caf\xE9") << QStringLiteral("café");
        QTest::newRow("euro and quotes") << QByteArray("\x80\x93\x94") << QStringLiteral("€“”");
    }
#else
    QTest::newRow("japanese") << QByteArray("東京") << QStringLiteral("東京");
    QTest::newRow("astral") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("shift-jis") << QByteArray("\x93\x8C\x8B\x9E")
                               << Escapes({0xDC93, 0xDC8C, 0xDC8B, 0xDC9E});
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << Escapes({0xDCC0, 0xDCAF});
    QTest::newRow("encoded surrogate")
        << QByteArray("\xED\xA0\x80") << Escapes({0xDCED, 0xDCA0, 0xDC80});
    QTest::newRow("cut sequence") << QByteArray("\xE6\x9D") << Escapes({0xDCE6, 0xDC9D});
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80") << Escapes({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
    QTest::newRow("no-break space") << QByteArray("\xC2\xA0") << QString(QChar(0x00A0));
    // Characters that the text area would take for breaks stay their bytes.
    QTest::newRow("line separator")
        << QByteArray("a\xE2\x80\xA8z")
        << QStringLiteral("a") + Escapes({0xDCE2, 0xDC80, 0xDCA8}) + "z";
    QTest::newRow("paragraph separator")
        << QByteArray("\xE2\x80\xA9") << Escapes({0xDCE2, 0xDC80, 0xDCA9});
    QTest::newRow("U+FDD0") << QByteArray("\xEF\xB7\x90") << Escapes({0xDCEF, 0xDCB7, 0xDC90});
    QTest::newRow("U+FDD1") << QByteArray("\xEF\xB7\x91") << Escapes({0xDCEF, 0xDCB7, 0xDC91});
    QTest::newRow("U+FDD2 is text") << QByteArray("\xEF\xB7\x92") << QString(QChar(0xFDD2));
#endif
}

void TestTextCodec::roundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(DecodeBytes(bytes.toStdString()), shown);
    QCOMPARE(QByteArray::fromStdString(EncodeText(shown)), bytes);
}

// A document's raw text, blocks separated by U+2029, gives the bytes of its lines each
// ended by a line feed; a run of many gives them all, however wide its characters.
void TestTextCodec::blocksBecomeLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString separator(QChar::ParagraphSeparator);
    QCOMPARE(QByteArray::fromStdString(vorn::gui::EncodeBlocks(shown + separator)), bytes + "\n");
    QString blocks = separator;
    QByteArray lines = "\n";
    for (int i = 0; i < 1000; ++i) {
        blocks += shown + separator + shown;
        lines += bytes + "\n" + bytes;
    }
    QCOMPARE(QByteArray::fromStdString(vorn::gui::EncodeBlocks(blocks)), lines);
    QCOMPARE(QByteArray::fromStdString(EncodeText(shown)), bytes);
    // The row's text after every count of ASCII characters up to a few units' worth, and
    // before as many: at each place of the blocks of 32 units that the encoder takes at once
    // when each unit is one byte, a pair of surrogates across the end of one among them.
    for (int before = 0; before < 40; ++before) {
        const QString ascii(before, QLatin1Char('a'));
        const QByteArray asciiBytes(before, 'a');
        QCOMPARE(
            QByteArray::fromStdString(vorn::gui::EncodeBlocks(ascii + shown + separator + ascii)),
            asciiBytes + bytes + "\n" + asciiBytes);
    }
}

void TestTextCodec::invalidBytesBecomeEscapes() {
#ifdef Q_OS_WIN
    QSKIP("Windows converts through the ANSI code page, which has no escapes");
#endif
    // A lone surrogate that is no escape cannot be written back as itself.
    QCOMPARE(QByteArray::fromStdString(EncodeText(QString(QChar(0xD800)))),
             QByteArray("\xEF\xBF\xBD"));
}

void TestTextCodec::everyByteSurvives() {
#ifdef Q_OS_WIN
    // Only a code page of one byte per character defines every byte.
    CPINFO info{};
    if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize != 1) {
        QSKIP("the ANSI code page has characters of two bytes");
    }
#endif
    QByteArray all;
    for (int b = 1; b < 256; ++b) all.append(char(b));
    all += all;  // and every pair across the seam
    QCOMPARE(QByteArray::fromStdString(EncodeText(DecodeBytes(all.toStdString()))), all);
}

void TestTextCodec::errorPeriod_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("japanese") << QStringLiteral("ﾌｧｲﾙ a は開けません")
                              << QStringLiteral("ﾌｧｲﾙ a は開けません.");
    QTest::newRow("letter") << QStringLiteral("abc") << QStringLiteral("abc.");
    QTest::newRow("period") << QStringLiteral("abc.") << QStringLiteral("abc.");
    QTest::newRow("hyphen") << QStringLiteral("abc-") << QStringLiteral("abc-");
    QTest::newRow("blank") << QStringLiteral("abc ") << QStringLiteral("abc ");
    QTest::newRow("slash sorts above") << QStringLiteral("abc/") << QStringLiteral("abc/.");
    QTest::newRow("quote") << QStringLiteral("'x'") << QStringLiteral("'x'");
    QTest::newRow("empty") << QString() << QString();
}

void TestTextCodec::errorPeriod() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(vorn::gui::WithErrorPeriod(message), shown);
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
