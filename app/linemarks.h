#pragma once

// Marks in a text area that holds the address list each line that no client reads as an
// address, as a spell checker marks a misspelt word: a red wavy line under the line's text,
// or, for an empty line, a tinted band across the text area. A tool tip over a marked line
// says in Japanese what is wrong with it, and so does the text area's accessible
// description while the text cursor is on it. A last line that is empty is no entry of the
// list and is not marked.
//
// Only the lines in view are looked at, each time the view or the text changes; the rest of
// the text is never read for it, so a long list loads and takes typing as fast as without
// the marks. The text itself is never changed.

#include <QList>
#include <QObject>
#include <QString>
#include <utility>

class QEvent;
class QHelpEvent;
class QPlainTextEdit;
class QTextBlock;

namespace vorn::gui {

class LineMarks final : public QObject {
    Q_OBJECT

public:
    // Marks the lines of `edit` from now on, for as long as both live; a child of `edit`.
    explicit LineMarks(QPlainTextEdit* edit);
    // Takes the marks away again, and the finding from the description.
    ~LineMarks() override;

    // What is wrong with the line of `block`, in Japanese; empty for a dotted quad, and for
    // a last line that is empty.
    static QString FindingOf(const QTextBlock& block);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScheduleMarks();
    void MarkVisibleLines();
    void DescribeCursorLine();
    void ShowFinding(QHelpEvent* event);
    // The edit's accessible description with `finding` in place of the one put in before.
    void SetDescription(const QString& finding);

    QPlainTextEdit* edit_;
    QList<std::pair<int, int>> marked_;  // each mark's position and length in the text
    QString finding_;                    // the finding in the accessible description
    bool scheduled_ = false;  // a look at the lines in view is on its way
    bool marking_ = false;    // the marks are being set
};

}  // namespace vorn::gui
