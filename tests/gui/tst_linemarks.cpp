// The marks of the text area: lines that no client reads as an address are underlined as a
// spell checker underlines a word (an empty line is tinted across), a tool tip over the line
// says what is wrong, and so does the text area's accessible description while the text
// cursor is on it.

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include "app/vornMain.h"
#include "gui/textcodec.h"
#include "tests/support/qt/guitestsupport.h"

namespace {

// The marks over the text area's lines, as "<line from 0><u|e>" each, joined by blanks: "u"
// for a wavy underline over the line's whole text (a format of its layout), "e" for a band
// across an empty line, as the text area shows it. A mark of any other shape shows as "?".
QString Marks(QPlainTextEdit* memo) {
    QMap<int, QString> marks;
    const QImage shown = memo->viewport()->grab().toImage();
    for (QTextBlock block = memo->document()->firstBlock(); block.isValid(); block = block.next()) {
        const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
        if (!formats.isEmpty()) {
            const bool wholeText =
                formats.size() == 1 && formats[0].start == 0 &&
                formats[0].length >= block.length() - 1 &&
                formats[0].format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
            marks[block.blockNumber()] = wholeText ? QStringLiteral("u") : QStringLiteral("?");
        }
        // Across the middle of an empty line, away from the cursor at its start.
        const QRect line = memo->cursorRect(QTextCursor(block));
        const QPoint middle(memo->viewport()->width() / 2, line.center().y());
        if (block.length() == 1 && shown.rect().contains(middle) &&
            shown.pixelColor(middle) == QColor(255, 215, 215)) {
            marks[block.blockNumber()] += QStringLiteral("e");
        }
    }
    QStringList out;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        out << QString::number(it.key()) + it.value();
    }
    return out.join(QLatin1Char(' '));
}

// The pointer come to rest over the middle of a line.
void RestOver(QPlainTextEdit* memo, int line) {
    const QTextBlock block = memo->document()->findBlockByNumber(line);
    const QRect first = memo->cursorRect(QTextCursor(block));
    const QPoint at(memo->viewport()->width() / 2, first.center().y());
    QHelpEvent help(QEvent::ToolTip, at, memo->viewport()->mapToGlobal(at));
    QApplication::sendEvent(memo->viewport(), &help);
}

// The tool tip that the pointer brings up resting over a line, where none was shown
// before; empty for none.
QString ToolTipOver(QPlainTextEdit* memo, int line) {
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("(stays)");
    RestOver(memo, line);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

QPlainTextEdit* ShowMemo(GuiWorld& world) {
    world.Start();
    SDIAppForm->show();
    if (!QTest::qWaitForWindowExposed(SDIAppForm)) return nullptr;
    return SDIAppForm->Memo1;
}

}  // namespace

class TestLineMarks : public QObject {
    Q_OBJECT

private slots:
    void typedLinesAreMarkedAsTheyChange();
    void marksOfALoadedList_data();
    void marksOfALoadedList();
    void linesSplitAndJoinedAreLookedAtAgain();
    void onlyTheLinesInViewAreMarked();
    void screenReaderReadsTheFindingOfTheCursorsLine();
};

void TestLineMarks::typedLinesAreMarkedAsTheyChange() {
    GuiWorld world;
    QPlainTextEdit* memo = ShowMemo(world);
    QVERIFY(memo);
    // The line being typed is marked once typing stops.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClicks(memo, QStringLiteral("192.168.1.256"));
    QTRY_COMPARE(Marks(memo), QStringLiteral("0u"));
    QCOMPARE(ToolTipOver(memo, 0), QStringLiteral("4 番目の数 256 が 255 を超えています"));

    // A good line has no mark, and no tool tip; the line break after it makes an empty last
    // line, which is no entry.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("10.0.0.255"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTRY_COMPARE(memo->document()->blockCount(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(Marks(memo), QStringLiteral("0u"));
    QCOMPARE(ToolTipOver(memo, 1), QString());
    QCOMPARE(ToolTipOver(memo, 2), QString());

    // A second break makes that empty line an entry inside the list.
    QTest::keyClick(memo, Qt::Key_Return);
    QTRY_COMPARE(Marks(memo), QStringLiteral("0u 2e"));
    QCOMPARE(ToolTipOver(memo, 2), QStringLiteral("空の行です"));
    QTest::keyClicks(memo, QStringLiteral("10.0.0.1"));
    QCoreApplication::processEvents();
    QCOMPARE(Marks(memo), QStringLiteral("0u 2e"));

    // The first line put right loses its mark; the tool tip over it goes.
    QCOMPARE(ToolTipOver(memo, 0), QStringLiteral("4 番目の数 256 が 255 を超えています"));
    QTextCursor cursor(memo->document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    memo->setTextCursor(cursor);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClicks(memo, QStringLiteral("5"));
    QTRY_COMPARE(Marks(memo), QStringLiteral("2e"));
    QCOMPARE(ToolTipOver(memo, 0), QString());
    // The tool tip of a marked line goes when the pointer rests on a good one.
    QCOMPARE(ToolTipOver(memo, 2), QStringLiteral("空の行です"));
    RestOver(memo, 1);
    QTRY_VERIFY(!QToolTip::isVisible());

    // The list, and what a run takes, are the text as typed.
    QCOMPARE(memo->toPlainText(), QStringLiteral("192.168.1.255\n10.0.0.255\n\n10.0.0.1"));
    QCOMPARE(SDIAppForm->AddressList().size(), 4u);
}

void TestLineMarks::marksOfALoadedList_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("toolTip");  // over the first marked line

    QTest::newRow("addresses") << QByteArray("10.0.0.255\n192.168.1.255") << QString() << QString();
    QTest::newRow("a last line break, no entry after it")
        << QByteArray("10.0.0.255\n") << QString() << QString();
    QTest::newRow("empty text") << QByteArray() << QString() << QString();
    QTest::newRow("an empty last entry after two breaks")
        << QByteArray("10.0.0.255\n\n") << QStringLiteral("1e") << QStringLiteral("空の行です");
    QTest::newRow("an empty line inside") << QByteArray("10.0.0.255\n\n10.0.0.1")
                                          << QStringLiteral("1e") << QStringLiteral("空の行です");
    QTest::newRow("a blank after the address")
        << QByteArray("10.0.0.255 \n10.0.0.1") << QStringLiteral("0u")
        << QStringLiteral("アドレスの後に空白があります");
    QTest::newRow("only blanks") << QByteArray("  \n10.0.0.1") << QStringLiteral("0u")
                                 << QStringLiteral("空白だけの行です");
    QTest::newRow("a part missing, a letter")
        << QByteArray("192.168.1\n10.0.0.255\n192.168.l.255\n") << QStringLiteral("0u 2u")
        << QStringLiteral("数が 3 つしかありません（4 つ必要です）");
    QTest::newRow("a sign") << QByteArray("-1.2.3.4") << QStringLiteral("0u")
                            << QStringLiteral("1 番目の数の前に符号「-」があります");
    QTest::newRow("a byte order mark")
        << QByteArray(
               "\xEF\xBB\xBF"
               "10.0.0.255\n10.0.0.1\n")
        << QStringLiteral("0u")
        << QStringLiteral("アドレスの前に UTF-8 のバイト順マーク (EF BB BF) があります");
    // A character of two bytes beyond ASCII: 東 in Shift-JIS.
    QTest::newRow("bytes beyond ASCII")
        << QByteArray("10.0.0.1\n1.2.3.4\x93\x8C") << QStringLiteral("1u")
        << QStringLiteral("4 番目の数の後に「\\x93\\x8C」が続いています");
}

void TestLineMarks::marksOfALoadedList() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, marks);
    QFETCH(QString, toolTip);
    // On Windows the text area holds characters of the ANSI code page, which may have none
    // for these bytes (a UTF-8 byte order mark in Shift-JIS).
    if (vorn::gui::EncodeText(vorn::gui::DecodeBytes(bytes.toStdString())) != bytes.toStdString()) {
        QSKIP("the system's code page has no characters for these bytes");
    }
    GuiWorld world;
    QPlainTextEdit* memo = ShowMemo(world);
    QVERIFY(memo);
    // The text as loading puts it in the text area.
    const QString path = world.workDir() + QStringLiteral("/list.txt");
    WriteBytes(path, bytes);
    SDIAppForm->LoadList(QFile::encodeName(path).toStdString());
    QCOMPARE(vorn::gui::EncodeText(memo->toPlainText()), bytes.toStdString());
    QTRY_COMPARE(Marks(memo), marks);
    const int first =
        marks.isEmpty() ? 0 : marks.section(QLatin1Char(' '), 0, 0).chopped(1).toInt();
    QCOMPARE(ToolTipOver(memo, first), toolTip);
}

void TestLineMarks::linesSplitAndJoinedAreLookedAtAgain() {
    GuiWorld world;
    QPlainTextEdit* memo = ShowMemo(world);
    QVERIFY(memo);
    memo->setPlainText(QStringLiteral("10.0.0.1x\n10.0.0.2\n10.0.0.3"));
    QTRY_COMPARE(Marks(memo), QStringLiteral("0u"));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTextCursor cursor(memo->document()->firstBlock());
    cursor.setPosition(8);  // before the "x"
    memo->setTextCursor(cursor);
    QTest::keyClick(memo, Qt::Key_Return);
    QTRY_COMPARE(Marks(memo), QStringLiteral("1u"));
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTRY_COMPARE(Marks(memo), QStringLiteral("0u"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);  // the break back
    QTRY_COMPARE(Marks(memo), QStringLiteral("1u"));
    // The two good lines joined are no address; split again, each is one.
    QTextCursor join(memo->document()->findBlockByNumber(3));
    join.deletePreviousChar();
    QTRY_COMPARE(Marks(memo), QStringLiteral("1u 2u"));
    memo->undo();
    QTRY_COMPARE(Marks(memo), QStringLiteral("1u"));
}

void TestLineMarks::onlyTheLinesInViewAreMarked() {
    GuiWorld world;
    QPlainTextEdit* memo = ShowMemo(world);
    QVERIFY(memo);
    QStringList lines;
    for (int i = 0; i < 2000; ++i) lines << QStringLiteral("10.0.0.x%1").arg(i);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    // The lines from the top of the view to its bottom.
    const auto shown = [memo] {
        QList<int> numbers;
        const QTextBlock top = memo->cursorForPosition(QPoint(0, 0)).block();
        const QTextBlock bottom =
            memo->cursorForPosition(QPoint(0, memo->viewport()->height() - 1)).block();
        for (QTextBlock b = top; b.isValid() && b.blockNumber() <= bottom.blockNumber();
             b = b.next()) {
            numbers << b.blockNumber();
        }
        return numbers;
    };
    const auto marked = [memo] {
        QList<int> numbers;
        for (QTextBlock b = memo->document()->firstBlock(); b.isValid(); b = b.next()) {
            if (!b.layout()->formats().isEmpty()) numbers << b.blockNumber();
        }
        return numbers;
    };
    // Those in view, and at most the one below them, which may be partly in view.
    QTRY_VERIFY(!marked().isEmpty());
    QList<int> top = shown();
    QCOMPARE(marked().first(), 0);
    QVERIFY2(marked().last() <= top.last() + 1, qPrintable(QString::number(marked().last())));
    for (int n : top) QVERIFY2(marked().contains(n), qPrintable(QString::number(n)));

    // Scrolled to the end: the lines now in view are marked; those passed over are never
    // looked at.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    QTRY_VERIFY(marked().contains(1999));
    const QList<int> bottom = shown();
    for (int n : bottom) QVERIFY2(marked().contains(n), qPrintable(QString::number(n)));
    QVERIFY(!marked().contains(1000));
    QCOMPARE(marked().size(), (marked().indexOf(bottom.first())) + bottom.size());
    QCOMPARE(ToolTipOver(memo, 1999), QStringLiteral("4 番目の数に英字「x」があります"));
}

// The events that tell of each change reach a screen reader over AT-SPI
// (linemarks-reader.py); here, what it reads.
void TestLineMarks::screenReaderReadsTheFindingOfTheCursorsLine() {
    GuiWorld world;
    QPlainTextEdit* memo = ShowMemo(world);
    QVERIFY(memo);
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(memo);
    QVERIFY(area);
    const auto description = [area] { return area->text(QAccessible::Description); };
    // What the text area is described by otherwise stays after the finding.
    const QString own = description();
    const auto with = [&own](const QString& finding) {
        return own.isEmpty() ? finding : finding + QLatin1Char('\n') + own;
    };
    const QString above = QStringLiteral("4 番目の数 256 が 255 を超えています");

    // The line being typed is described once typing stops.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClicks(memo, QStringLiteral("192.168.1.256"));
    QTRY_COMPARE(description(), with(above));

    // On a good line the finding goes.
    QTest::keyClick(memo, Qt::Key_Return);
    QTRY_COMPARE(description(), own);
    QTest::keyClicks(memo, QStringLiteral("10.0.0.255"));
    QTRY_COMPARE(description(), own);

    // Back on the marked line; then the line changed where the cursor stands, and put right.
    QTest::keyClick(memo, Qt::Key_Up);
    QTRY_COMPARE(description(), with(above));
    QTest::keyClick(memo, Qt::Key_End);
    QTest::keyClicks(memo, QStringLiteral("x"));
    QTRY_COMPARE(description(), with(above + QStringLiteral("。4 番目の数に英字「x」があります")));
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClicks(memo, QStringLiteral("5"));
    QTRY_COMPARE(description(), own);

    // A loaded list: the cursor stands at its start.
    memo->setPlainText(QStringLiteral("\n10.0.0.255"));
    QTRY_COMPARE(description(), with(QStringLiteral("空の行です")));
    memo->clear();
    QTRY_COMPARE(description(), own);
}

QTEST_MAIN(TestLineMarks)
#include "tst_linemarks.moc"
