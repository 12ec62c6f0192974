/*
 * A plain-text editor for long number lists, drawn by hand on a scroll area: the text lives in a
 * NumberLines, one string per line, and only the lines in view are painted or measured. The caret
 * and the anchor are Positions (line, column). Typed, pasted and deleted text goes through
 * replace(), which splices a list of lines into lines_; edited() then moves the caret, updates the
 * scroll bars and emits textChanged. The vertical scroll bar counts lines, so its value is the
 * first line shown. Keys, mouse, the input method and the context menu all end in
 * setCursorPosition or insertPlainText.
 */
#include "widgets/NumberBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QThreadPool>

#include "platform/Memory.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kMargin = 4;  // between the frame and the text, as a plain text box has it

// Unicode's paragraph and line separators end a line just as "\r" and "\n" do.
bool isBreak(char16_t c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Adds the lines of `text` to `out`, the first one to the end of its last line: "\r\n",
// "\r" and "\n" each end a line (and "," too when asked); a final break leaves an empty
// last line.
void splitOnto(QStringView text, bool commaBreaks, QStringList& out) {
  // A first pass counts the breaks so that `out` grows only once.
  auto breaks = [commaBreaks](char16_t c) { return isBreak(c) || (commaBreaks && c == u','); };
  const qsizetype n = text.size();
  qsizetype lines = 0;
  for (const QChar c : text)
    if (breaks(c.unicode())) ++lines;
  out.reserve(out.size() + lines);
  bool first = true;
  qsizetype start = 0;
  // The loop runs one past the end with a made-up break, so the text after the last break is added
  // too. Example: "a\r\nb" onto {""} gives "a" at i=1, skips the '\n', then "b" at i=4: {"a","b"};
  // "a\n" gives {"a",""}.
  for (qsizetype i = 0; i <= n; ++i) {
    const char16_t c = i < n ? text[i].unicode() : u'\n';
    if (!breaks(c)) continue;
    // The first piece joins the last line already in `out`, so `out` must hold at least one line.
    if (first)
      out.back().append(text.mid(start, i - start));
    else
      out.append(text.mid(start, i - start).toString());
    first = false;
    // "\r\n" counts as one break, not two.
    if (c == u'\r' && i + 1 < n && text[i + 1].unicode() == u'\n') ++i;
    start = i + 1;
  }
}

// Never empty: "" gives {""}, the one-line shape that replace() needs to delete a range.
QStringList splitLines(QStringView text) {
  QStringList out{QString()};
  splitOnto(text, false, out);
  return out;
}

// Empty text and control characters other than tab are not typed, so keys such as Escape go back
// to keyPressEvent as unhandled.
bool typable(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (!c.isPrint() && c != u'\t') return false;
  return true;
}

}  // namespace

NumberBox::NumberBox(QWidget* parent) : QAbstractScrollArea(parent) {
  // A box made for a million lines: its large buffers go back to the system when freed.
  MapLargeBlocks();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // The vertical scroll bar counts lines, so one step scrolls one line.
  verticalScrollBar()->setSingleStep(1);
  updateScrollBars();
}

// ---------------------------------------------------------------------------------------
// Text

QString NumberBox::toPlainText() const {
  return lines_.text();
}

void NumberBox::setPlainText(const QString& text) {
  setLines(NumberLines::fromText(text));
}

void NumberBox::setLines(const QStringList& lines) {
  setLines(NumberLines::fromLines(lines));
}

// The swap leaves the old list in `lines`. A short one is freed when this function returns; a long
// one is moved into a pool task, which empties it before ReturnFreeMemory so that its memory is
// free by then.
void NumberBox::setLines(NumberLines lines) {
  std::swap(lines_, lines);
  // A long list takes a moment to free: the old one goes on a worker, and the memory it
  // held goes back to the system.
  if (lines.size() > 10000)
    QThreadPool::globalInstance()->start([old = std::move(lines)]() mutable {
      old = NumberLines();
      ReturnFreeMemory();
    });
  // The old caret could point past the new text, so caret and anchor go back to the start.
  caret_ = anchor_ = Position{};
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  updateScrollBars();
  viewport()->update();
  Q_EMIT textChanged();
}

void NumberBox::clear() {
  setLines(NumberLines());
}

// Read-only turns input-method input off, and paintEvent then draws no caret.
void NumberBox::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  viewport()->update();
}

// The selection's start and end, whichever way it was made.
std::pair<NumberBox::Position, NumberBox::Position> NumberBox::ordered() const {
  return anchor_ < caret_ ? std::pair(anchor_, caret_) : std::pair(caret_, anchor_);
}

NumberBox::Position NumberBox::endPosition() const {
  return {lines_.size() - 1, lineSize(lines_.size() - 1)};
}

// The line is bounded first, so the column is bounded by the length of the line it lands on: {7,
// 50} in a box of three lines whose last holds four characters becomes {2, 4}.
NumberBox::Position NumberBox::clamp(Position p) const {
  p.line = qBound<qsizetype>(0, p.line, lines_.size() - 1);
  p.column = qBound<qsizetype>(0, p.column, lineSize(p.line));
  return p;
}

void NumberBox::setCursorPosition(Position to, bool keepAnchor) {
  caret_ = clamp(to);
  // Without keepAnchor the selection collapses onto the caret; with it the selection stretches
  // from the anchor.
  if (!keepAnchor) anchor_ = caret_;
  afterCaretMove();
}

// Lines are joined with "\n" whatever break the text had. Example: from {0,2} to {1,1} over
// "abcd","ef" gives "cd\ne".
QString NumberBox::selectedText() const {
  const auto [from, to] = ordered();
  if (from.line == to.line) return lines_.line(from.line).mid(from.column, to.column - from.column);
  QString out = lines_.line(from.line).mid(from.column);
  if (to.line > from.line + 1) {
    out += u'\n';
    out += lines_.text(from.line + 1, to.line - from.line - 1);
  }
  out += u'\n';
  out += lines_.line(to.line).left(to.column);
  return out;
}

// The text is split on "\r", "\n" and "\r\n" only; commas stay inside the line.
NumberBox::Position NumberBox::replace(Position from, Position to, const QString& text) {
  return replace(from, to, splitLines(text));
}

NumberBox::Position NumberBox::replace(Position from, Position to, QStringList add) {
  const qsizetype added = add.size();
  // The end is computed before the pieces of the old lines are added. On a single line it is the
  // start column plus the text's length; otherwise it is the length of the last added line.
  const Position end{from.line + added - 1, (added == 1 ? from.column : 0) + add.back().size()};
  // Example: "13800" with {0,2}..{0,3} replaced by "x\ny" gives {"13x","y00"} and an end of {1,1}.
  add.front().prepend(QStringView(lines_.line(from.line)).left(from.column));
  add.back().append(QStringView(lines_.line(to.line)).mid(to.column));
  lines_.replace(from.line, to.line - from.line + 1, add);
  return end;
}

// The scroll ranges are updated before the caret moves, so ensureCaretVisible can scroll to lines
// the edit just added instead of being held at the old maximum.
void NumberBox::edited(Position caret) {
  caret_ = anchor_ = caret;
  updateScrollBars();
  afterCaretMove();
  Q_EMIT textChanged();
}

void NumberBox::insertPlainText(const QString& text) {
  const auto [from, to] = ordered();
  edited(replace(from, to, text));
}

// Appends at the end without moving the caret or the selection and without scrolling. Empty text
// changes nothing and emits no textChanged.
void NumberBox::appendText(const QString& text, bool commaBreaks) {
  if (text.isEmpty()) return;
  const Position caret = caret_;
  const Position anchor = anchor_;
  lines_.appendText(text, commaBreaks);
  caret_ = caret;
  anchor_ = anchor;
  updateScrollBars();
  viewport()->update();
  Q_EMIT textChanged();
}

void NumberBox::removeCurrentLine() {
  // Any selection is ignored: only the caret's line goes. A single remaining line is emptied, so
  // the box keeps its one line.
  const qsizetype line = caret_.line;
  if (line + 1 < lines_.size()) {
    // The line and the line break after it.
    edited(replace({line, 0}, {line + 1, 0}, QString()));
  } else if (line > 0) {
    // The last line and the line break before it.
    edited(replace({line - 1, lineSize(line - 1)}, endPosition(), QString()));
  } else {
    edited(replace({0, 0}, endPosition(), QString()));
  }
}

// The caret ends at the end, so the view scrolls there.
void NumberBox::selectAll() {
  anchor_ = Position{};
  caret_ = endPosition();
  afterCaretMove();
}

void NumberBox::copy() const {
  // Without a selection the clipboard keeps what it held.
  if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void NumberBox::cut() {
  if (readOnly_ || !hasSelection()) return;
  // Copied before it is deleted; read-only or no selection does nothing.
  copy();
  insertPlainText(QString());
}

void NumberBox::paste() {
  if (readOnly_) return;
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) insertPlainText(text);
}

// ---------------------------------------------------------------------------------------
// Geometry

int NumberBox::lineHeight() const {
  // At least one pixel, so visibleLines and hit never divide by zero.
  return qMax(1, fontMetrics().lineSpacing());
}

int NumberBox::visibleLines() const {
  // At least one, even when the viewport is lower than a line, so page steps always move.
  return qMax(1, (viewport()->height() - kMargin) / lineHeight());
}

qsizetype NumberBox::firstLine() const {
  return verticalScrollBar()->value();
}

int NumberBox::columnX(qsizetype line, qsizetype column) const {
  // The width of the line's first `column` characters, so proportional fonts place the caret
  // correctly.
  return fontMetrics().horizontalAdvance(lines_.line(line).left(column));
}

NumberBox::Position NumberBox::hit(const QPoint& point) const {
  const qsizetype line = qBound<qsizetype>(
      0, firstLine() + qsizetype(std::floor(double(point.y() - kMargin) / lineHeight())), lines_.size() - 1);
  const int x = point.x() - kMargin + horizontalScrollBar()->value();
  const QString text = lines_.line(line);
  // The column whose left edge is nearest: the first one past x, or the one before it.
  qsizetype low = 0;
  qsizetype high = text.size();
  // The binary search finds how many columns have their right edge at or left of x. Then the next
  // edge wins if it is nearer. With 8 px characters and x=13: low becomes 1; 13-8=5 is more than
  // 16-13=3, so the column is 2.
  while (low < high) {
    const qsizetype mid = (low + high) / 2;
    if (columnX(line, mid + 1) <= x)
      low = mid + 1;
    else
      high = mid;
  }
  if (low < text.size() && x - columnX(line, low) > columnX(line, low + 1) - x) ++low;
  return {line, low};
}

void NumberBox::updateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  const int page = visibleLines();
  // The range ends where the last line sits at the bottom: 100 lines with 20 in view give 0..80.
  v->setRange(0, int(qMax<qsizetype>(0, lines_.size() - page)));
  v->setPageStep(page);
  // As wide as the widest line in view (and the caret's): a million lines are never all
  // measured.
  const QFontMetrics fm = fontMetrics();
  int widest = fm.horizontalAdvance(lines_.line(caret_.line));
  const qsizetype last = qMin(lines_.size(), firstLine() + page + 1);
  for (qsizetype i = firstLine(); i < last; ++i) widest = qMax(widest, fm.horizontalAdvance(lines_.line(i)));
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, qMax(0, widest + 2 * kMargin + 1 - viewport()->width()));
  h->setPageStep(viewport()->width());
  h->setSingleStep(qMax(1, fontMetrics().averageCharWidth()));
}

void NumberBox::ensureCaretVisible() {
  QScrollBar* v = verticalScrollBar();
  const int page = visibleLines();
  if (caret_.line < firstLine())
    v->setValue(int(caret_.line));
  else if (caret_.line >= firstLine() + page)
    v->setValue(int(caret_.line - page + 1));
  // Called again between the two scroll bars because the horizontal range depends on the lines now
  // in view.
  updateScrollBars();
  QScrollBar* h = horizontalScrollBar();
  const int x = columnX(caret_.line, caret_.column);
  const int room = viewport()->width() - 2 * kMargin - 1;
  if (x < h->value())
    h->setValue(x);
  else if (x > h->value() + room)
    h->setValue(x - room);
}

void NumberBox::afterCaretMove() {
  ensureCaretVisible();
  restartBlink();
  viewport()->update();
  // Keeps the input method's candidate window next to the caret.
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition);
}

// After every move the caret shows at once. It toggles every half flash time, so a full on-and-off
// cycle takes the flash time; a flash time of 0 leaves it shown without blinking.
void NumberBox::restartBlink() {
  caretShown_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

// ---------------------------------------------------------------------------------------
// Events

void NumberBox::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QFontMetrics fm = fontMetrics();
  const int lh = lineHeight();
  const int x0 = kMargin - horizontalScrollBar()->value();
  const auto [from, to] = ordered();
  const bool selection = hasSelection();
  const QColor text = palette().color(QPalette::Text);
  const QColor highlighted = palette().color(QPalette::HighlightedText);
  const QBrush highlight = palette().brush(QPalette::Highlight);
  int y = kMargin;
  // Each line is drawn once in the text colour; selected lines are then filled and drawn again in
  // the highlight colour, clipped to the band.
  for (qsizetype i = firstLine(); i < lines_.size() && y < viewport()->height(); ++i, y += lh) {
    const QString line = lines_.line(i);
    p.setPen(text);
    p.drawText(x0, y + fm.ascent(), line);
    if (selection && i >= from.line && i <= to.line) {
      const int a = i == from.line ? columnX(i, from.column) : 0;
      // On every selected line but the last, the band runs one space past the text so that the
      // selected line break shows.
      const int b = i == to.line ? columnX(i, to.column) : columnX(i, line.size()) + fm.horizontalAdvance(u' ');
      const QRect band(x0 + a, y, b - a, lh);
      p.fillRect(band, highlight);
      p.save();
      p.setClipRect(band);
      p.setPen(highlighted);
      p.drawText(x0, y + fm.ascent(), line);
      p.restore();
    }
  }
  const qsizetype row = caret_.line - firstLine();
  // row may equal visibleLines, so a caret on the partly shown line at the bottom is still drawn.
  if (hasFocus() && caretShown_ && !readOnly_ && row >= 0 && row <= visibleLines())
    p.fillRect(x0 + columnX(caret_.line, caret_.column), kMargin + int(row) * lh, 1, lh, text);
}

void NumberBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

// Nothing is moved in pixels: a repaint reads the scroll values again.
void NumberBox::scrollContentsBy(int, int) {
  viewport()->update();
}

// Shift keeps the anchor; Ctrl matters only for Home and End. Up and Down keep the column number,
// and clamp cuts it to a shorter line. Other keys return false so that editKey gets them.
bool NumberBox::moveKey(QKeyEvent* event) {
  const bool keep = event->modifiers() & Qt::ShiftModifier;
  const bool wide = event->modifiers() & Qt::ControlModifier;
  Position p = caret_;
  const auto [from, to] = ordered();
  switch (event->key()) {
    case Qt::Key_Left:
      // Left or Right without Shift, with a selection, collapse it onto its edge instead of
      // moving.
      if (hasSelection() && !keep)
        p = from;
      else if (p.column > 0)
        --p.column;
      else if (p.line > 0)
        p = {p.line - 1, lineSize(p.line - 1)};
      break;
    case Qt::Key_Right:
      if (hasSelection() && !keep)
        p = to;
      else if (p.column < lineSize(p.line))
        ++p.column;
      else if (p.line + 1 < lines_.size())
        p = {p.line + 1, 0};
      break;
    case Qt::Key_Up:
      p.line = qMax<qsizetype>(0, p.line - 1);
      break;
    case Qt::Key_Down:
      p.line = qMin(lines_.size() - 1, p.line + 1);
      break;
    case Qt::Key_PageUp:
      p.line = qMax<qsizetype>(0, p.line - visibleLines());
      break;
    case Qt::Key_PageDown:
      p.line = qMin(lines_.size() - 1, p.line + visibleLines());
      break;
    case Qt::Key_Home:
      p = wide ? Position{} : Position{p.line, 0};
      break;
    case Qt::Key_End:
      p = wide ? endPosition() : Position{p.line, lineSize(p.line)};
      break;
    default:
      return false;
  }
  setCursorPosition(p, keep);
  return true;
}

bool NumberBox::editKey(QKeyEvent* event) {
  if (readOnly_) return false;
  const auto [from, to] = ordered();
  switch (event->key()) {
    case Qt::Key_Backspace:
      // Backspace at column 0 joins the line to the one above; Delete at the end of a line, below,
      // joins the next one.
      if (hasSelection())
        edited(replace(from, to, QString()));
      else if (caret_.column > 0)
        edited(replace({caret_.line, caret_.column - 1}, caret_, QString()));
      else if (caret_.line > 0)
        edited(replace({caret_.line - 1, lineSize(caret_.line - 1)}, caret_, QString()));
      return true;
    case Qt::Key_Delete:
      if (hasSelection())
        edited(replace(from, to, QString()));
      else if (caret_.column < lineSize(caret_.line))
        edited(replace(caret_, {caret_.line, caret_.column + 1}, QString()));
      else if (caret_.line + 1 < lines_.size())
        edited(replace(caret_, {caret_.line + 1, 0}, QString()));
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      insertPlainText(QStringLiteral("\n"));
      return true;
    default:
      break;
  }
  // Ctrl and Meta chords are never typed as text.
  const Qt::KeyboardModifiers chord = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (chord || !typable(event->text())) return false;
  insertPlainText(event->text());
  return true;
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
  // Standard shortcuts come first, so Ctrl+C never reaches moveKey or editKey. Keys that nobody
  // handles are ignored and go on to the parent widget.
  if (event == QKeySequence::SelectAll) {
    selectAll();
  } else if (event == QKeySequence::Copy) {
    copy();
  } else if (event == QKeySequence::Cut) {
    cut();
  } else if (event == QKeySequence::Paste) {
    paste();
  } else if (!moveKey(event) && !editKey(event)) {
    event->ignore();
    return;
  }
  event->accept();
}

void NumberBox::mousePressEvent(QMouseEvent* event) {
  // A middle click pastes the platform's selection clipboard at the point, where one exists.
  if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() && !readOnly_) {
    setCursorPosition(hit(event->position().toPoint()));
    insertPlainText(QGuiApplication::clipboard()->text(QClipboard::Selection));
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Shift-click stretches the selection from the old anchor.
  setCursorPosition(hit(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
  selecting_ = true;
}

void NumberBox::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  dragPoint_ = event->position().toPoint();
  setCursorPosition(hit(dragPoint_), true);
  // Dragging above or below the box scrolls it on.
  if (dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height())
    dragScroll_.start(50, this);
  else
    dragScroll_.stop();
}

void NumberBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = false;
  dragScroll_.stop();
  // A finished drag selection goes to the selection clipboard for a later middle click.
  if (hasSelection() && QGuiApplication::clipboard()->supportsSelection())
    QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

void NumberBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The word under the pointer: a run of letters and digits, or of anything else.
  const Position at = hit(event->position().toPoint());
  const QString line = lines_.line(at.line);
  if (line.isEmpty()) return;
  // A click past the end of a line takes its last character. Example: in "abc 123", column 5 lands
  // in a digit run and selects columns 4..7, "123".
  const qsizetype probe = qMin(at.column, line.size() - 1);
  const bool word = line.at(probe).isLetterOrNumber();
  qsizetype start = probe;
  qsizetype end = probe + 1;
  while (start > 0 && line.at(start - 1).isLetterOrNumber() == word) --start;
  while (end < line.size() && line.at(end).isLetterOrNumber() == word) ++end;
  anchor_ = {at.line, start};
  caret_ = {at.line, end};
  afterCaretMove();
}

void NumberBox::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The caret blinks only while the box has focus; on losing focus the timer stops and paintEvent
  // hides the caret.
  restartBlink();
  viewport()->update();
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

void NumberBox::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caretShown_ = !caretShown_;
    viewport()->update();
  } else if (event->timerId() == dragScroll_.timerId()) {
    QScrollBar* v = verticalScrollBar();
    // The view scrolls one line up or down per tick, depending on which side of the box the
    // pointer is on.
    v->setValue(v->value() + (dragPoint_.y() < 0 ? -1 : 1));
    setCursorPosition(hit(dragPoint_), true);
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

void NumberBox::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // A new font or style changes the line height and text widths, so the ranges are computed again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateScrollBars();
}

void NumberBox::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text is inserted; text still being composed is not drawn.
  if (!readOnly_ && !event->commitString().isEmpty()) insertPlainText(event->commitString());
  event->accept();
}

QVariant NumberBox::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return !readOnly_;
    case Qt::ImCursorRectangle: {
      const int x = kMargin - horizontalScrollBar()->value() + columnX(caret_.line, caret_.column);
      const int y = kMargin + int(caret_.line - firstLine()) * lineHeight();
      return QRect(viewport()->mapTo(this, QPoint(x, y)), QSize(1, lineHeight()));
    }
    case Qt::ImSurroundingText:
      return lines_.line(caret_.line);
    case Qt::ImCursorPosition:
      return int(caret_.column);
    case Qt::ImAnchorPosition:
      // The input method sees only the caret's line, so an anchor on another line is reported at
      // the caret's column.
      return int(anchor_.line == caret_.line ? anchor_.column : caret_.column);
    case Qt::ImCurrentSelection:
      return selectedText();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// The menu is built on each open, so its entries follow the current selection, the clipboard and
// read-only.
void NumberBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const bool selection = hasSelection();
  const bool canPaste = !readOnly_ && !QGuiApplication::clipboard()->text().isEmpty();
  menu.addAction(QStringLiteral("剪切"), this, &NumberBox::cut)->setEnabled(selection && !readOnly_);
  menu.addAction(QStringLiteral("复制"), this, &NumberBox::copy)->setEnabled(selection);
  menu.addAction(QStringLiteral("粘贴"), this, &NumberBox::paste)->setEnabled(canPaste);
  // 删除 removes the selection without copying it.
  menu.addAction(QStringLiteral("删除"), this, [this] { insertPlainText(QString()); })
      ->setEnabled(selection && !readOnly_);
  menu.addSeparator();
  menu.addAction(QStringLiteral("全选"), this, &NumberBox::selectAll)->setEnabled(!isEmpty());
  menu.exec(event->globalPos());
}
