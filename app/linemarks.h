#pragma once

// Marks in a text area that holds the address list each line that no client reads as an
// address, as a spell checker marks a misspelt word: a red wavy line under the line's text,
// or, for an empty line, a tinted band across the text area. A tool tip over a marked line
// says in Japanese what is wrong with it, and so does the text area's accessible
// description while the text cursor is on it. A last line that is empty is no entry of the
// list and is not marked.
//
// Only the lines in view are looked at, each time the view or the text changes, and of
// those only the ones changed since they were last looked at; the rest of the text is
// never read for it, so a long list loads and takes typing as fast as without the marks.
// The line being typed is left unmarked until typing stops for a moment or the cursor
// leaves it, as a spell checker leaves the word being typed alone; its tool tip is that of
// its text as it stands, and the description follows when typing stops.
//
// The text itself is never changed: the underline is a format of the line's layout, as a
// syntax highlighter sets it, and the band is painted beneath the text. What a line was
// found to be is kept in its block's user state until the line changes.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

class QEvent;
class QHelpEvent;
class QPlainTextEdit;
class QWidget;

namespace vorn::gui {

class LineMarks final : public QObject {
    Q_OBJECT

public:
    // Marks the lines of `edit` from now on, for as long as both live; a child of `edit`.
    explicit LineMarks(QPlainTextEdit* edit);
    // Takes the marks away again, and the finding from the description.
    ~LineMarks() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ForgetLines(int position, int removed, int added);
    void ViewUpdated(const QRect& rect, int dy);
    void CursorMoved();
    void TypingPaused();
    void ScheduleMarks();
    void MarkVisibleLines();
    void Check(QTextBlock& block);
    void PaintBands(const QRect& dirty);
    // The line being typed, while typing goes on and the cursor is on it; an invalid block
    // otherwise.
    QTextBlock TypedLine() const;
    void ShowFinding(QHelpEvent* event);
    void DescribeCursorLine();
    // The edit's accessible description with `finding` in place of the one put in before.
    void SetDescription(const QString& finding);

    QPlainTextEdit* edit_;
    QWidget* viewport_;
    QTimer typing_;           // runs while keys come into the cursor's line
    QTextBlock typedLine_;    // that line
    QElapsedTimer sinceKey_;  // since the last of them
    QTextBlock cursorLine_;   // the cursor's line when the lines were last looked at
    // The band of an empty line: where the line is, and where it was shown the last time
    // the lines in view were looked at (each scroll, and each new layout, looks again).
    struct Band {
        QTextCursor at;
        QRect rect;
    };
    QList<Band> bands_;
    QString finding_;         // the finding in the accessible description
    bool scheduled_ = false;  // a look at the lines in view is on its way
    bool marking_ = false;    // the marks are being set
};

}  // namespace vorn::gui
