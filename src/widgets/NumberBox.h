#pragma once
// The text box of a recipient number list, made for lists of a million lines. The text is
// kept as compact lines (NumberLines, with the counts kept as it is edited) and only the lines in view are measured and
// painted, so loading, clearing and editing a long list cost no layout of the whole text. It edits as a plain text box
// without line wrap: a caret, selection by mouse and keys, typing and input methods, Enter, Backspace and Delete, cut,
// copy, paste and select all.
#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QStringList>

#include <utility>

#include "data/NumberLines.h"

class NumberBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  struct Position {
    qsizetype line = 0;
    qsizetype column = 0;
    auto operator<=>(const Position&) const = default;
  };

  explicit NumberBox(QWidget* parent = nullptr);

  // The whole text: the lines joined by "\n".
  QString toPlainText() const;
  // Replaces the text ("\r\n", "\r" and "\n" each end a line); the caret goes to the start.
  void setPlainText(const QString& text);
  // Replaces the lines at once; an empty list is the empty box.
  void setLines(const QStringList& lines);
  void setLines(NumberLines lines);
  // The lines: at least one; the text's final line break leaves an empty last line.
  const NumberLines& lines() const { return lines_; }
  bool isEmpty() const { return lines_.isEmpty(); }
  void clear();

  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);

  Position cursorPosition() const { return caret_; }
  // Moves the caret (clamped to the text), keeping the selection's other end when asked.
  void setCursorPosition(Position to, bool keepAnchor = false);
  bool hasSelection() const { return anchor_ != caret_; }
  QString selectedText() const;

  // Puts `text` in place of the selection at the caret, as typing or pasting would.
  void insertPlainText(const QString& text);
  // Adds `text` at the end of the text (every "," a line break too when asked); the caret
  // stays where it is.
  void appendText(const QString& text, bool commaBreaks = false);
  // Removes the line holding the caret and one line break beside it.
  void removeCurrentLine();

 public Q_SLOTS:
  void selectAll();
  void copy() const;
  void cut();
  void paste();

 Q_SIGNALS:
  void textChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Replaces the text between `from` and `to` (from <= to) by `text`; the end of the
  // inserted text.
  Position replace(Position from, Position to, const QString& text);
  Position replace(Position from, Position to, QStringList lines);
  qsizetype lineSize(qsizetype line) const { return lines_.lineLength(line); }
  void edited(Position caret);
  bool moveKey(QKeyEvent* event);
  bool editKey(QKeyEvent* event);
  Position clamp(Position p) const;
  Position endPosition() const;
  std::pair<Position, Position> ordered() const;  // the selection, start first
  Position hit(const QPoint& viewportPoint) const;
  int columnX(qsizetype line, qsizetype column) const;
  int lineHeight() const;
  int visibleLines() const;
  qsizetype firstLine() const;
  void updateScrollBars();
  void ensureCaretVisible();
  void restartBlink();
  void afterCaretMove();

  NumberLines lines_;
  Position caret_;
  Position anchor_;
  bool readOnly_ = false;
  bool caretShown_ = true;
  bool selecting_ = false;
  QBasicTimer blink_;
  QBasicTimer dragScroll_;
  QPoint dragPoint_;
};
