#include "app/linemarks.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <optional>
#include <string>

#include "generate/listcheck.h"
#include "gui/textcodec.h"

namespace vorn::gui {

namespace {

// What a block's user state says of its line.
constexpr int kUnchecked = -1;  // not looked at since it changed; Qt's value for a new block
constexpr int kAddress = 0;     // a dotted quad
constexpr int kMalformed = 1;   // no dotted quad: its text underlined

// How long typing may stop before the line being typed is marked anew.
constexpr int kTypingPauseMs = 500;

// Whether the line of `block` is an entry of the list: every line but a last one that is
// empty.
bool IsEntry(const QTextBlock& block) {
    return block.length() > 1 || block.next().isValid();
}

// The line's bytes, as the list holds them.
std::string LineBytes(const QTextBlock& block) {
    return EncodeText(block.text());
}

// What is wrong with the line of `block`, in Japanese; empty for a dotted quad, and for a
// last line that is empty.
QString FindingOf(const QTextBlock& block) {
    if (!block.isValid() || !IsEntry(block) || block.userState() == kAddress) return {};
    return QString::fromStdString(DescribeMalformedLineJapanese(LineBytes(block)));
}

// The mark of a line with text: a red wavy line under it, as a spell checker draws.
QTextCharFormat TextMark() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(Qt::red);
    return format;
}

// The mark of an empty line, which has no text to underline: a pale red band across the
// text area, beneath the cursor.
constexpr QRgb kBandColour = qRgb(255, 215, 215);

// The band across an empty line, in the viewport's coordinates. It leaves out the line's
// top and bottom row of pixels, which the text area repaints with the lines above and
// below it: typing there does not paint the band anew.
QRect BandRect(QPlainTextEdit* edit, const QTextBlock& block) {
    const QRect line = edit->cursorRect(QTextCursor(block));
    return QRect(0, line.top() + 1, edit->viewport()->width(), line.height() - 2);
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

LineMarks::LineMarks(QPlainTextEdit* edit)
    : QObject(edit), edit_(edit), viewport_(edit->viewport()) {
    setObjectName(QStringLiteral("LineMarks"));
    typing_.setSingleShot(true);
    connect(&typing_, &QTimer::timeout, this, &LineMarks::TypingPaused);
    connect(edit_->document(), &QTextDocument::contentsChange, this, &LineMarks::ForgetLines);
    connect(edit_, &QPlainTextEdit::updateRequest, this, &LineMarks::ViewUpdated);
    connect(edit_, &QPlainTextEdit::cursorPositionChanged, this, &LineMarks::CursorMoved);
    viewport_->installEventFilter(this);
    ScheduleMarks();
}

LineMarks::~LineMarks() {
    // While the text area itself is being destroyed it is a QPlainTextEdit no more, and
    // takes its marks with it.
    if (!qobject_cast<QPlainTextEdit*>(parent())) return;
    QTextDocument* document = edit_->document();
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        if (block.userState() == kUnchecked) continue;
        block.setUserState(kUnchecked);
        if (block.layout()->formats().isEmpty()) continue;
        block.layout()->clearFormats();
        document->markContentsDirty(block.position(), block.length());
    }
    for (const Band& band : bands_) edit_->viewport()->update(band.rect);
    SetDescription(QString());
}

bool LineMarks::eventFilter(QObject* watched, QEvent* event) {
    // The viewport has events of its own while the text area is being destroyed, when the
    // text area can no longer be asked anything: it is known by the pointer kept.
    if (watched != viewport_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::ToolTip:
            ShowFinding(static_cast<QHelpEvent*>(event));
            return true;
        case QEvent::Paint:
            // The bands go beneath what the text area paints: the cursor stays on top.
            if (!bands_.isEmpty()) PaintBands(static_cast<QPaintEvent*>(event)->rect());
            break;
        case QEvent::Resize:
            // The text is laid out anew for the new size after the viewport has taken it.
            ScheduleMarks();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void LineMarks::ForgetLines(int position, int removed, int added) {
    // The lines that the change began and ended in are looked at again; those between are
    // new blocks, which are not looked at yet.
    QTextDocument* document = edit_->document();
    QTextBlock first = document->findBlock(position);
    QTextBlock last = added == 0 ? first : document->findBlock(position + added);
    first.setUserState(kUnchecked);
    last.setUserState(kUnchecked);
    // A key typed changes a character or two of the cursor's line (a backspace at its start
    // joins it to the line before); a line break, a paste of lines or a load change more,
    // and what they change is looked at at once.
    if (first != last || removed > 1 || added > 1 || first != edit_->textCursor().block()) {
        ScheduleMarks();
        return;
    }
    // The line being typed shows no mark until typing stops. The mark it had goes with
    // this change, which the text area lays out and paints anyway.
    if (!first.layout()->formats().isEmpty()) first.layout()->clearFormats();
    typedLine_ = first;
    sinceKey_.start();
    if (!typing_.isActive()) typing_.start(kTypingPauseMs);
}

void LineMarks::ViewUpdated(const QRect& rect, int dy) {
    // A scroll, or the whole view anew (a new layout, a line that wraps differently); the
    // updates of a line typed into, and the cursor's blinking, change no other line.
    if (dy != 0 || rect.height() >= edit_->viewport()->height()) ScheduleMarks();
}

void LineMarks::CursorMoved() {
    if (edit_->textCursor().block() != cursorLine_) ScheduleMarks();
}

void LineMarks::TypingPaused() {
    // One timer for all the keys: it runs its time out again from the last of them.
    const qint64 left = kTypingPauseMs - sinceKey_.elapsed();
    if (left > 0) {
        typing_.start(static_cast<int>(left));
        return;
    }
    ScheduleMarks();
}

QTextBlock LineMarks::TypedLine() const {
    if (!typing_.isActive() || edit_->textCursor().block() != typedLine_) return {};
    return typedLine_;
}

void LineMarks::ScheduleMarks() {
    // Changes come in bursts (a line break changes the text, moves the cursor and
    // scrolls); the lines in view are looked at once, after the last of them and before the
    // viewport is painted. The marks' own updates of the viewport ask for nothing.
    if (marking_ || scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            scheduled_ = false;
            MarkVisibleLines();
            DescribeCursorLine();
            cursorLine_ = edit_->textCursor().block();
        },
        Qt::QueuedConnection);
}

void LineMarks::MarkVisibleLines() {
    marking_ = true;
    QList<Band> bands;
    QAbstractTextDocumentLayout* layout = edit_->document()->documentLayout();
    const int height = edit_->viewport()->height();
    const QTextBlock typed = TypedLine();
    QTextBlock block = edit_->cursorForPosition(QPoint(0, 0)).block();
    // The first line may stand partly above the view: counted from wholly above it, the
    // lines looked at reach at least to the bottom of the view.
    qreal top = -layout->blockBoundingRect(block).height();
    for (; block.isValid() && top < height; block = block.next()) {
        top += layout->blockBoundingRect(block).height();
        if (block == typed) continue;  // marked when typing stops
        if (block.userState() == kUnchecked) Check(block);
        if (block.userState() != kMalformed || block.length() > 1 || !IsEntry(block)) continue;
        bands.append({QTextCursor(block), BandRect(edit_, block)});
    }
    const auto same = [](const QList<Band>& a, const QList<Band>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].at.position() != b[i].at.position() || a[i].rect != b[i].rect) return false;
        }
        return true;
    };
    if (!same(bands, bands_)) {
        for (const Band& band : bands_) edit_->viewport()->update(band.rect);
        bands_ = bands;
        for (const Band& band : bands_) edit_->viewport()->update(band.rect);
    }
    marking_ = false;
}

void LineMarks::PaintBands(const QRect& dirty) {
    std::optional<QPainter> painter;
    for (const Band& band : bands_) {
        if (!band.rect.intersects(dirty)) continue;
        if (!painter) painter.emplace(edit_->viewport());
        painter->fillRect(band.rect, QColor(kBandColour));
    }
}

void LineMarks::Check(QTextBlock& block) {
    static const QTextCharFormat textMark = TextMark();

    const bool malformed = !FindLineProblems(LineBytes(block)).empty();
    block.setUserState(malformed ? kMalformed : kAddress);
    QList<QTextLayout::FormatRange> formats;
    if (malformed && block.length() > 1) formats.append({0, block.length() - 1, textMark});
    QTextLayout* text = block.layout();
    if (text->formats() == formats) return;
    text->setFormats(formats);
    edit_->document()->markContentsDirty(block.position(), block.length());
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
    // The line being typed is described when typing stops, not at each key.
    const QTextBlock line = edit_->textCursor().block();
    if (line == TypedLine()) return;
    SetDescription(FindingOf(line));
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
