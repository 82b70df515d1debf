#include "app/linemarks.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <string>

#include "generate/listcheck.h"
#include "gui/textcodec.h"

namespace vorn::gui {

namespace {

// Whether the line of `block` is an entry of the list: every line but a last one that is
// empty.
bool IsEntry(const QTextBlock& block) {
    return block.length() > 1 || block.next().isValid();
}

// The line's bytes, as the list holds them.
std::string LineBytes(const QTextBlock& block) {
    return EncodeText(block.text());
}

bool IsMalformed(const QTextBlock& block) {
    return IsEntry(block) && !FindLineProblems(LineBytes(block)).empty();
}

// The mark of a line with text: a red wavy line under it, as a spell checker draws.
QTextCharFormat TextMark() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(Qt::red);
    return format;
}

// The mark of an empty line, which has no text to underline: a pale red band across the
// text area.
QTextCharFormat EmptyLineMark() {
    QTextCharFormat format;
    format.setProperty(QTextFormat::FullWidthSelection, true);
    format.setBackground(QColor(255, 215, 215));
    return format;
}

// The line of `block` from its first line's top to its last line's bottom, in the
// viewport's coordinates, across the viewport's width.
QRect LineRect(QPlainTextEdit* edit, const QTextBlock& block) {
    QTextCursor end(block);
    end.movePosition(QTextCursor::EndOfBlock);
    const int top = edit->cursorRect(QTextCursor(block)).top();
    const int bottom = edit->cursorRect(end).bottom();
    return QRect(0, top, edit->viewport()->width(), bottom - top + 1);
}

}  // namespace

LineMarks::LineMarks(QPlainTextEdit* edit) : QObject(edit), edit_(edit) {
    setObjectName(QStringLiteral("LineMarks"));
    // Every change of what the viewport shows: typing, loading, scrolling, a new layout.
    connect(edit_, &QPlainTextEdit::updateRequest, this, &LineMarks::ScheduleMarks);
    connect(edit_, &QPlainTextEdit::cursorPositionChanged, this, &LineMarks::DescribeCursorLine);
    connect(edit_, &QPlainTextEdit::textChanged, this, &LineMarks::DescribeCursorLine);
    edit_->viewport()->installEventFilter(this);
    ScheduleMarks();
    DescribeCursorLine();
}

LineMarks::~LineMarks() {
    // While the text area itself is being destroyed it is a QPlainTextEdit no more, and
    // takes its marks with it.
    if (!qobject_cast<QPlainTextEdit*>(parent())) return;
    if (!marked_.isEmpty()) edit_->setExtraSelections({});
    SetDescription(QString());
}

QString LineMarks::FindingOf(const QTextBlock& block) {
    if (!block.isValid() || !IsEntry(block)) return {};
    return QString::fromStdString(DescribeMalformedLineJapanese(LineBytes(block)));
}

bool LineMarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_->viewport()) {
        if (event->type() == QEvent::ToolTip) {
            ShowFinding(static_cast<QHelpEvent*>(event));
            return true;
        }
        // The text is laid out anew for the new size after the viewport has taken it.
        if (event->type() == QEvent::Resize) ScheduleMarks();
    }
    return QObject::eventFilter(watched, event);
}

void LineMarks::ScheduleMarks() {
    // Changes come in bursts (a key typed changes the text, moves the cursor and may scroll);
    // the lines in view are looked at once, after the last of them and before the viewport
    // is painted. The marks' own update of the viewport asks for nothing.
    if (marking_ || scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            scheduled_ = false;
            MarkVisibleLines();
        },
        Qt::QueuedConnection);
}

void LineMarks::MarkVisibleLines() {
    static const QTextCharFormat textMark = TextMark();
    static const QTextCharFormat emptyLineMark = EmptyLineMark();

    QList<QTextEdit::ExtraSelection> marks;
    QList<std::pair<int, int>> marked;
    QAbstractTextDocumentLayout* layout = edit_->document()->documentLayout();
    const int height = edit_->viewport()->height();
    QTextBlock block = edit_->cursorForPosition(QPoint(0, 0)).block();
    qreal top = edit_->cursorRect(QTextCursor(block)).top();
    for (; block.isValid() && top < height; block = block.next()) {
        top += layout->blockBoundingRect(block).height();
        if (!IsMalformed(block)) continue;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        // Text typed at the end of the line is marked when the line has been looked at
        // again, not before: a line break typed there would leave the mark spanning two.
        mark.cursor.setKeepPositionOnInsert(true);
        if (block.length() > 1) {
            mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            mark.format = textMark;
        } else {
            mark.format = emptyLineMark;
        }
        marked.append({block.position(), block.length()});
        marks.append(mark);
    }
    if (marked == marked_) return;
    marked_ = marked;
    marking_ = true;
    edit_->setExtraSelections(marks);
    marking_ = false;
}

void LineMarks::ShowFinding(QHelpEvent* event) {
    const QTextBlock block = edit_->cursorForPosition(event->pos()).block();
    const QRect line = LineRect(edit_, block);
    const QString finding = line.contains(event->pos()) ? FindingOf(block) : QString();
    if (finding.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return;
    }
    // It stays while the pointer is over the line.
    QToolTip::showText(event->globalPos(), finding, edit_->viewport(), line);
}

void LineMarks::DescribeCursorLine() {
    SetDescription(FindingOf(edit_->textCursor().block()));
}

void LineMarks::SetDescription(const QString& finding) {
    // A description given to the text area by others stays, after the finding.
    QString others = edit_->accessibleDescription();
    if (!finding_.isEmpty() && others.startsWith(finding_)) {
        others.remove(0, finding_.size());
        if (others.startsWith(QLatin1Char('\n'))) others.remove(0, 1);
    }
    finding_ = finding;
    const QString description =
        finding.isEmpty() ? others
                          : (others.isEmpty() ? finding : finding + QLatin1Char('\n') + others);
    // Qt tells assistive technology of a new description itself (DescriptionChanged), and
    // of the same one again too: only a change is set.
    if (description == edit_->accessibleDescription()) return;
    edit_->setAccessibleDescription(description);
}

}  // namespace vorn::gui
