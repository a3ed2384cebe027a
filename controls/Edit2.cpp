#include "controls/Edit2.h"

#include "controls/EventGuard.h"
#include "controls/KeyFilter.h"
#include "tools/Exceptions.h"
#include "tools/NumText.h"

#include <QApplication>
#include <QStyle>
#include <QToolTip>
#include <QStyleOptionFrame>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

thread_local FormReading* currentFormReading = nullptr;

// Focus that leaves for another window or a context menu is no leaving of the field.
bool movesWithinWindow(const QFocusEvent* e)
{
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

} // namespace

FormReading::FormReading() : fOuter(currentFormReading)
{
    currentFormReading = this;
}

FormReading::~FormReading()
{
    currentFormReading = fOuter;
    for (const auto& edit : fRead)
        if (edit)
            edit->fReading = false;
}

TEdRight::TEdRight(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (currentFormReading) {
        fReading = true;
        currentFormReading->fRead.emplace_back(this);
    }
    connect(this, &QLineEdit::textChanged, this, &TEdRight::FitText);
}

int TEdRight::WidthForText() const
{
    // As QLineEdit measures its own hint, with the text in place of its 17 "x", and room for
    // the cursor behind the last character.
    constexpr int kInnerMargin = 2;
    constexpr int kCursorRoom = 1;
    const QMargins text = textMargins();
    const QMargins contents = contentsMargins();
    const int w = TextAdvance() + 2 * kInnerMargin + kCursorRoom + text.left() + text.right() + contents.left() +
                  contents.right();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, QLineEdit::sizeHint().height()), this).width();
}

int TEdRight::TextAdvance() const
{
    // Shaping a text to measure it costs more than the rest of a keystroke.  An amount (ASCII
    // digits, marks and signs) is shaped into nothing but its characters' own advances, so
    // their sum is its width; anything else is shaped.
    const QString t = text();
    const QFontMetricsF metrics(font());
    qreal advance = 0;
    for (const QChar c : t) {
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u',' || c == u'-' || c == u'+'))
            return fontMetrics().horizontalAdvance(t);
        advance += metrics.horizontalAdvance(c);
    }
    return qRound(advance);
}

QSize TEdRight::minimumSizeHint() const
{
    QSize s = QLineEdit::minimumSizeHint();
    s.setWidth(std::max(s.width(), fWidthForText));
    return s;
}

QSize TEdRight::sizeHint() const
{
    QSize s = QLineEdit::sizeHint();
    s.setWidth(minimumSizeHint().width());
    return s;
}

bool TEdRight::TextFits() const
{
    return fWidthForText <= width();
}

void TEdRight::FitText()
{
    const int needed = WidthForText();
    if (needed != fWidthForText) {
        fWidthForText = needed;
        updateGeometry();
    }
    ShowWholeTextWhereCut();
}

TEdText::TEdText(QWidget* parent) : TEdRight(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TEdRight::ShowWholeTextWhereCut()
{
    setToolTip(TextFits() ? QString() : text());
}

void TEdRight::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    ShowWholeTextWhereCut();
}

void TEdRight::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    // The width the text needs is measured once for each text; a new font or style
    // measures it anew.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        FitText();
}

void TEdRight::focusOutEvent(QFocusEvent* e)
{
    // Once the user is done, the start of a cut text comes into view again; a context menu
    // keeps the selection it works on.
    const bool toStart = e->reason() != Qt::PopupFocusReason;
    QLineEdit::focusOutEvent(e);
    if (toStart)
        setCursorPosition(0);
}

bool TEdRight::writeText(const QString& t)
{
    if (text() == t)
        return false;
    kv::callIntoQt([&] {
        setText(t);
        // Where the text is cut, the start (sign and leading digits) matters more than the end.
        if (!hasFocus())
            setCursorPosition(0);
    });
    return true;
}

TNumEdit::TNumEdit(QWidget* parent) : TEdRight(parent)
{
    // Every typed character must pass KeyPress; an input method would insert text past it.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(this, &QLineEdit::textChanged, this, [this] { kv::runHandler([this] { Change(); }); });
}

std::optional<double> TNumEdit::readText() const
{
    const auto number = kv::readNumber(text().toStdString());
    if (!number)
        return std::nullopt;
    return kv::toDouble(*number);
}

QString TNumEdit::format(double x) const
{
    return QString::fromStdString(kv::doubToStr(fDecimals, FplusZeigen, false, x));
}

double TNumEdit::GetValue() const
{
    // A change asks for the value several times (the bounds, the colour, the handlers): each
    // text is read once.
    return Read().value;
}

bool TNumEdit::HoldsAmount() const
{
    return Read().amount;
}

const TNumEdit::ReadValue& TNumEdit::Read() const
{
    const QString t = text();
    if (!fRead || fRead->text != t) {
        ReadValue read{t, 0, true};
        try {
            const auto number = readText();
            read.value = number.value_or(0);
            read.amount = number.has_value();
        } catch (const kv::EOverflow&) {
            // Beyond the double range: counts as 0, as an unreadable text does.
        }
        fRead = read;
    }
    return *fRead;
}

void TNumEdit::SetValue(double x)
{
    writeText(format(x));
}

void TNumEdit::setMaxvalue(double v)
{
    fmaxvalue = v;
    UpdateColor();
}

void TNumEdit::setMinvalue(double v)
{
    fminvalue = v;
    UpdateColor();
}

void TNumEdit::SetMinMaxValue(double aMinvalue, double aMaxValue)
{
    setMinvalue(aMinvalue);
    setMaxvalue(aMaxValue);
}

void TNumEdit::setDecimals(int v)
{
    fDecimals = v;
    // A handler that fails on the reformatted text goes to the error box, as from any event,
    // and undoes neither the new setting nor the text.
    kv::runHandler([this] { SetValue(GetValue()); });
}

void TNumEdit::setVirtelschritte(bool v)
{
    FVirtelschritte = v;
    if (v)
        FAchtelschritte = false;
}

void TNumEdit::setAchtelschritte(bool v)
{
    FAchtelschritte = v;
    if (v)
        FVirtelschritte = false;
}

void TNumEdit::setNormalfarbe(TColor c)
{
    FNormalfarbe = c;
    UpdateColor();
}

void TNumEdit::setFehlerfarbe(TColor c)
{
    FFehlerfarbe = c;
    UpdateColor();
}

bool TNumEdit::beyondBound(double v, bool upper) const
{
    // Asked as "not within", so that a comparison with a NaN bound counts as beyond it.
    return upper ? !(v <= fmaxvalue) : !(v >= fminvalue);
}

bool TNumEdit::inBounds(double v) const
{
    return !beyondBound(v, false) && !beyondBound(v, true);
}

bool TNumEdit::onStep(double v, int stepsPerUnit)
{
    const double fraction = std::fabs(v - std::trunc(v));
    for (int k = 0; k < stepsPerUnit; ++k)
        if (kv::doubZero(fraction - static_cast<double>(k) / stepsPerUnit))
            return true;
    return false;
}

bool TNumEdit::IsValueInRange() const
{
    const double v = GetValue();
    return inBounds(v) && (!FVirtelschritte || onStep(v, 4)) && (!FAchtelschritte || onStep(v, 8));
}

std::int32_t TNumEdit::intvalue() const
{
    // Ties to even, the default rounding.
    const double r = std::nearbyint(GetValue());
    if (!(r >= -0x1p63 && r < 0x1p63))
        throw kv::EInvalidOp();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(r)));
}

std::int32_t TNumEdit::Longintvalue() const
{
    return intvalue();
}

void TNumEdit::UpdateColor()
{
    const double v = GetValue();
    const bool error = !inBounds(v) || (FVirtelschritte && !onStep(v, 4));
    const TColor c = error ? FFehlerfarbe : FNormalfarbe;
    if (c == fShownColor)
        return;
    fShownColor = c;
    paintShownColor();
}

void TNumEdit::paintShownColor()
{
    if (fShownColor == clWindow && !MarkedInvalid()) {
        // Back to the theme's own field colour, which then follows a change of theme.
        setPalette(QPalette());
        return;
    }
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    QPalette p = palette();
    p.setColor(QPalette::Base, fShownColor.resolve(inherited));
    // A text that is no amount shows in red, whatever the theme's background.
    p.setColor(QPalette::Text, MarkedInvalid() ? QColor(0xc0, 0, 0) : inherited.color(QPalette::Text));
    setPalette(p);
}

QString TNumEdit::NoAmountNotice()
{
    return QStringLiteral("Kein Betrag: bitte eine Zahl eingeben, z. B. 1234,56");
}

void TNumEdit::ShowWholeTextWhereCut()
{
    if (fMarkedNoAmount)
        setToolTip(NoAmountNotice());
    else if (!fFailure.isEmpty())
        setToolTip(fFailure);
    else
        TEdRight::ShowWholeTextWhereCut();
}

void TNumEdit::ShowInvalidEntry()
{
    paintShownColor();
    ShowWholeTextWhereCut();
}

void TNumEdit::MarkNoAmount()
{
    const bool noAmount = !HoldsAmount();
    // A new text is no longer the amount that failed.
    const bool wasFailed = !fFailure.isEmpty();
    fFailure.clear();
    if (noAmount == fMarkedNoAmount) {
        if (wasFailed)
            ShowInvalidEntry();
        return;
    }
    fMarkedNoAmount = noAmount;
    ShowInvalidEntry();
    if (noAmount)
        emit Notice(this, NoAmountNotice());
}

void TNumEdit::MarkFailed(const QString& why)
{
    if (why == fFailure)
        return;
    fFailure = why;
    ShowInvalidEntry();
}

void TNumEdit::changeEvent(QEvent* e)
{
    TEdRight::changeEvent(e);
    // Any other system colour was looked up in the palette of its day.  Painting it again
    // raises one more palette change, which finds the colour already shown.
    if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) &&
        fShownColor.isSystem() && fShownColor != clWindow)
        paintShownColor();
}

void TNumEdit::Change()
{
    if (csReading())
        return;
    double v = GetValue();
    if (!inBounds(v))
        DoNumEditError(v, fmaxvalue, fminvalue);
    UpdateColor();
    MarkNoAmount();
    if (OnChange)
        OnChange(this);
    emit Changed(this);
}

void TNumEdit::DoNumEditError(double& v, double maxvalue, double minvalue)
{
    if (OnNumEditError)
        OnNumEditError(this, maxvalue, minvalue, v);
}

void TNumEdit::KeyPress(char16_t& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const kv::KeyRefusal refusal = kv::judgeKey(text(), selStart, selectedText().size(), fDecimals, Key);
    if (refusal == kv::KeyRefusal::None)
        return;
    // A refused character is never silent; keys that type nothing (Return, Escape) go on
    // to the window without a word.
    if (Key >= u' ')
        SayRefused(refusal);
    Key = 0;
}

void TNumEdit::SayRefused(kv::KeyRefusal refusal)
{
    QString why;
    switch (refusal) {
    case kv::KeyRefusal::None: return;
    case kv::KeyRefusal::NoNumberCharacter: why = QStringLiteral("Nur Ziffern, ein Komma oder Punkt und ein Vorzeichen"); break;
    case kv::KeyRefusal::NoPlaces: why = QStringLiteral("Keine Nachkommastellen"); break;
    case kv::KeyRefusal::SecondMark: why = QStringLiteral("Nur ein Komma oder Punkt"); break;
    case kv::KeyRefusal::SecondSign: why = QStringLiteral("Nur ein Vorzeichen"); break;
    case kv::KeyRefusal::TooManyPlaces:
        why = QStringLiteral("Höchstens %1 Nachkommastellen").arg(fDecimals);
        // "1.234" typed as a thousand: the point is taken as the decimal mark, which the user
        // may not expect of a German field.
        if (text().contains(u'.'))
            why += QStringLiteral(". Der Punkt ist hier das Dezimalzeichen, Tausenderpunkte bitte weglassen");
        break;
    }
    QToolTip::showText(mapToGlobal(cursorRect().bottomLeft()), why, this);
    emit Notice(this, why);
}

bool TNumEdit::IsEditingShortcut(const QKeyEvent& e)
{
    for (const auto key : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                           QKeySequence::Undo, QKeySequence::Redo})
        if (e.matches(key))
            return true;
    return false;
}

bool TNumEdit::KeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key != Qt::Key_Up && Key != Qt::Key_Down)
        return false;
    const double step = Shift.testFlag(Qt::ShiftModifier) ? fWheelValueShift : fWheelValue;
    stepValue(Key == Qt::Key_Up ? 1 : -1, step);
    return true;
}

void TNumEdit::stepValue(long double delta, double step)
{
    // A field without a step, as the calculator's amounts are, must not lose what was typed
    // (nor its undo history) to a brush of the wheel: not even a reformat is written.
    if (step == 0)
        return;
    SetValue(kv::toDouble(GetValue() + delta * step));
    // Only the bound ahead holds the value: a step up from below the lower bound stays below it.
    const bool up = delta > 0;
    if (beyondBound(GetValue(), up))
        SetValue(up ? fmaxvalue : fminvalue);
}

void TNumEdit::keyPressEvent(QKeyEvent* e)
{
    // A step that failed has used its key all the same.
    bool stepped = true;
    kv::runHandler([&] { stepped = KeyDown(e->key(), e->modifiers()); });
    if (stepped) {
        e->accept();
        return;
    }
    const QString typed = e->text();
    // Delete and the editing shortcuts are editing keys, whatever character the keyboard
    // reports for them (Ctrl+V brings "\x16"); keys that type nothing (arrows, Home, ...)
    // are the line edit's own.
    // Ctrl+Y redoes as on the desktops many users come from, where the platform's own keys for
    // redo lack it.
    const bool redoKey =
        e->matches(QKeySequence::Redo) || e->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
    if ((e->matches(QKeySequence::Undo) && !isUndoAvailable()) || (redoKey && !isRedoAvailable())) {
        e->accept();
        if (redoKey)
            emit NothingToRedo(this);
        else
            emit NothingToUndo(this);
        return;
    }
    if (redoKey && !e->matches(QKeySequence::Redo)) {
        if (!isReadOnly())
            redo();
        e->accept();
        return;
    }
    if (typed.isEmpty() || e->key() == Qt::Key_Delete || IsEditingShortcut(*e)) {
        TEdRight::keyPressEvent(e);
        return;
    }
    // Each character is judged against the text the ones before it left.
    bool anyTyped = false;
    for (const QChar c : typed) {
        // A filter that failed lets nothing through.
        char16_t key = 0;
        kv::runHandler([&] {
            char16_t k = c.unicode();
            KeyPress(k);
            key = k;
        });
        if (key == 0)
            continue;
        anyTyped = true;
        if (typed.size() == 1 && key == c.unicode()) {
            TEdRight::keyPressEvent(e);
        } else {
            QKeyEvent one(e->type(), e->key(), e->modifiers(), QString(QChar(key)), e->isAutoRepeat());
            TEdRight::keyPressEvent(&one);
        }
    }
    // A refused character goes on to the window, as keys the field does not use do.
    e->setAccepted(anyTyped);
}

void TNumEdit::wheelEvent(QWheelEvent* e)
{
    // The turn is always ours: a window never scrolls under a number field.
    e->accept();
    // Qt hands a turn with Alt held on as a horizontal one.
    const QPoint angle = e->angleDelta();
    const int delta = angle.y() == 0 && e->modifiers().testFlag(Qt::AltModifier) ? angle.x() : angle.y();
    if (delta == 0)
        return;
    kv::runHandler([&] {
        const bool shift = e->modifiers().testFlag(Qt::ShiftModifier) || e->buttons().testFlag(Qt::LeftButton);
        stepValue(delta / 120.0L, shift ? fWheelValueShift : fWheelValue);
    });
}

void TNumEdit::focusInEvent(QFocusEvent* e)
{
    if (movesWithinWindow(e))
        selectAll();
    TEdRight::focusInEvent(e);
}

void TNumEdit::focusOutEvent(QFocusEvent* e)
{
    // A text the user left empty counts as 0 and shows so; one that the program emptied
    // (nothing to show, say after a failure) stays empty, or leaving it would show an amount.
    const bool blankByProgram = text().isEmpty() && !isModified();
    if (movesWithinWindow(e) && !blankByProgram) {
        kv::runHandler([this] {
            QString formatted;
            try {
                // A pasted amount with more places than the field shows is rounded in decimal:
                // as a double, "2,675" lies below its half and would show as 2.67.
                const auto number = kv::readRounded(text().toStdString(), fDecimals);
                // A text that is no amount stays as the user wrote it, marked, to be mended.
                if (!number)
                    return;
                formatted = format(kv::toDouble(*number));
            } catch (const kv::EOverflow&) {
                // A value beyond the double range cannot be shown: the field empties.
            }
            writeText(formatted);
        });
    }
    TEdRight::focusOutEvent(e);
}
