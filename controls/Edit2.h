#pragma once

#include "controls/Colors.h"

#include <QLineEdit>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TEdRight;

namespace kv {
enum class KeyRefusal;
}

// Marks the building of a form from its description: every TEdRight created while a
// FormReading lives is "being read" and reports no change of its text until the scope
// ends, so the form's initial texts and settings run none of its handlers.
class FormReading {
public:
    FormReading();
    ~FormReading();
    FormReading(const FormReading&) = delete;
    FormReading& operator=(const FormReading&) = delete;

private:
    friend class TEdRight;
    FormReading* fOuter;
    std::vector<QPointer<TEdRight>> fRead;
};

// A single-line entry field that shows its text right-aligned.  A write of the text it
// already shows changes nothing and reports nothing.  Its size hints ask for the room its
// whole text needs, so that a layout widens it rather than hide the start of a long number;
// where it gets less, it shows the start (sign and leading digits) while the user is not in
// it, and its tooltip holds the whole text.
class TEdRight : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdRight(QWidget* parent = nullptr);

    // Replaces the text unless it is the same; returns whether it changed.  Handlers that
    // the change runs may throw: their exception leaves through this call.
    bool writeText(const QString& text);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // Whether the whole text fits the field as it is now.
    bool TextFits() const;

protected:
    // True while the field is being read from its form (see FormReading).
    bool csReading() const { return fReading; }

    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // The tooltip holds the whole text while the field is too narrow for it.
    virtual void ShowWholeTextWhereCut();

private:
    friend class FormReading;
    // The width the whole text needs, frame and margins included.
    int WidthForText() const;
    // The width of the text alone, as the line edit draws it.
    int TextAdvance() const;
    // After a change of the text, the font or the style: measures the text anew for the size
    // hints and the tooltip.
    void FitText();

    bool fReading = false;
    int fWidthForText = 0;
};

// Sender is the control that raises the event.
using TNotifyEvent = std::function<void(QObject* Sender)>;
// The range error: the bounds and the value, which the handler may change.
using TNumEditError = std::function<void(QObject* Sender, double maxvalue, double minvalue, double& value)>;
// A typed character on its way into the field; setting it to 0 discards it.
using TKeyPressEvent = std::function<void(QObject* Sender, char16_t& Key)>;

// An entry field for one decimal number.  The number lives only as the text on screen:
// Value parses it (an empty or unreadable text is 0) and writing Value formats it to
// Decimals places.  Bounds colour the field and raise OnNumEditError; the Up and Down
// keys and the mouse wheel step the value within the bounds; typed characters are
// filtered so that only a number with at most Decimals places can be typed, the
// editing shortcuts (IsEditingShortcut) working as in any line edit.
// A field for words rather than amounts (pairs of rates, endings, a file's name): left-aligned
// and as wide as a plain line edit, but with the accessible text of a TEdRight, which Orca 43
// reads whole and speaks as the field is reached, also while it is empty (Qt 6.4's own line edit
// gives it runs of no characters, speaking "19" as "1", and an empty one is not heard).  Its
// tooltip is its own, a hint at what to type.
class TEdText : public TEdRight {
public:
    explicit TEdText(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override { return QLineEdit::minimumSizeHint(); }
    QSize sizeHint() const override { return QLineEdit::sizeHint(); }

protected:
    void ShowWholeTextWhereCut() override {}
};

class TNumEdit : public TEdRight {
    Q_OBJECT
    Q_PROPERTY(double Value READ GetValue WRITE SetValue)
    Q_PROPERTY(double Maxvalue READ Maxvalue WRITE setMaxvalue)
    Q_PROPERTY(double Minvalue READ Minvalue WRITE setMinvalue)
    Q_PROPERTY(bool PlusZeigen READ PlusZeigen WRITE setPlusZeigen)
    Q_PROPERTY(int Decimals READ Decimals WRITE setDecimals)
    Q_PROPERTY(QString FehlerMessage READ FehlerMessage WRITE setFehlerMessage)
    Q_PROPERTY(bool Virtelschritte READ Virtelschritte WRITE setVirtelschritte)
    Q_PROPERTY(bool Achtelschritte READ Achtelschritte WRITE setAchtelschritte)
    Q_PROPERTY(double WheelValue READ WheelValue WRITE setWheelValue)
    Q_PROPERTY(double WheelValueShift READ WheelValueShift WRITE setWheelValueShift)

public:
    explicit TNumEdit(QWidget* parent = nullptr);

    // The text as a number; 0 for an empty or unreadable text or one beyond the double range.
    double GetValue() const;
    // Whether the text reads as a number: an empty text and a lone sign do, as 0; a text that
    // does not is shown in red with a tooltip saying so, and leaving the field keeps it.
    bool HoldsAmount() const;
    // Marks the amount as one nothing could be computed from, with `why` as its tooltip: red as
    // a text that is no amount, until the text changes.
    void MarkFailed(const QString& why);
    // Whether the field shows its text as invalid: no amount, or one marked failed.
    bool MarkedInvalid() const { return fMarkedNoAmount || !fFailure.isEmpty(); }
    // Shows x with Decimals places (and "+" with PlusZeigen); reports a change only when
    // the text differs.  Throws what the change handlers throw.
    virtual void SetValue(double x);

    double Maxvalue() const { return fmaxvalue; }
    void setMaxvalue(double v);
    double Minvalue() const { return fminvalue; }
    void setMinvalue(double v);
    // Lower bound first, then upper; each recolours.
    void SetMinMaxValue(double aMinvalue, double aMaxValue);

    bool PlusZeigen() const { return FplusZeigen; }
    void setPlusZeigen(bool v) { FplusZeigen = v; }
    int Decimals() const { return fDecimals; }
    // Also reformats the text to the new count of places.  Where a change handler throws on
    // that text, the exception goes to the error box as one from an event does (see
    // kv::runHandler), and the new setting and the text stay; nothing is thrown.
    void setDecimals(int v);
    QString FehlerMessage() const { return FFehlerMessage; }
    void setFehlerMessage(const QString& v) { FFehlerMessage = v; }
    bool Virtelschritte() const { return FVirtelschritte; }
    // Quarter and eighth steps exclude each other: setting one clears the other.
    void setVirtelschritte(bool v);
    bool Achtelschritte() const { return FAchtelschritte; }
    void setAchtelschritte(bool v);
    double WheelValue() const { return fWheelValue; }
    void setWheelValue(double v) { fWheelValue = v; }
    double WheelValueShift() const { return fWheelValueShift; }
    void setWheelValueShift(double v) { fWheelValueShift = v; }
    TColor Normalfarbe() const { return FNormalfarbe; }
    void setNormalfarbe(TColor c);
    TColor Fehlerfarbe() const { return FFehlerfarbe; }
    void setFehlerfarbe(TColor c);

    TNotifyEvent OnChange;
    TNumEditError OnNumEditError;
    TKeyPressEvent OnKeyPress;

signals:
    // Every change that reaches OnChange, right after it, so that Qt code and QSignalSpy can
    // follow the field; none while a form is read, nor where OnChange throws.
    void Changed(QObject* Sender);
    // Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z, where the field itself has nothing left to undo or
    // redo (a form may then take back its own steps).
    void NothingToUndo(QObject* Sender);
    void NothingToRedo(QObject* Sender);
    // What the field tells the user beside its text: why a typed character was refused, that
    // the text is no amount.  Shown briefly at the field; a window may have it spoken.
    void Notice(QObject* Sender, const QString& text);

public:
    // Within the bounds (a NaN bound has nothing within it) and, where asked for, on a quarter
    // or an eighth step.
    bool IsValueInRange() const;
    // Value rounded to an integer, ties to even, as the low 32 bits of its 64-bit rounding;
    // throws EInvalidOp beyond the 64-bit range.
    std::int32_t intvalue() const;
    std::int32_t Longintvalue() const;
    // Whether the key is one of the platform's shortcuts to select all, copy, cut, paste,
    // undo or redo.  The field leaves these to the line edit, past the key filter: a paste
    // is not filtered, and in a read-only field only select all and copy do anything.
    static bool IsEditingShortcut(const QKeyEvent& e);
    // Paints the background in Fehlerfarbe when the value is out of bounds (a NaN bound
    // included) or, with Virtelschritte, off a quarter step; in Normalfarbe otherwise.
    void UpdateColor();

protected:
    // Runs on every change of the text: checks the bounds, recolours, fires OnChange and
    // Changed.
    virtual void Change();
    void DoNumEditError(double& v, double maxvalue, double minvalue);
    // Decides whether a typed character reaches the text; setting Key to 0 discards it.
    // OnKeyPress runs first; what it leaves is judged by the field's rule, kv::acceptedKey
    // (controls/KeyFilter.h), on the text, the selection and Decimals.
    virtual void KeyPress(char16_t& Key);
    // Steps the value with the Up and Down keys (a step of 0 leaves the text as it is);
    // returns whether the key was used, which Up and Down always are.
    virtual bool KeyDown(int Key, Qt::KeyboardModifiers Shift);

    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // The text as a number, empty where it reads as none; throws EOverflow beyond the double
    // range.
    std::optional<double> readText() const;
    // Says why KeyPress refused a character.
    void SayRefused(kv::KeyRefusal refusal);
    // Marks the field while its text is no amount; a new text also ends a failure's mark.
    void MarkNoAmount();
    static QString NoAmountNotice();
    void ShowWholeTextWhereCut() override;
    QString format(double x) const;
    // Sets the background to fShownColor, a system colour as the parent's palette has it.
    void paintShownColor();
    // Steps by delta steps of `step`, then holds the value at the bound it crossed; a step
    // of 0 writes nothing.
    void stepValue(long double delta, double step);
    // Whether v lies beyond the upper bound, or the lower one; beyond a NaN bound always.
    bool beyondBound(double v, bool upper) const;
    // Within both bounds: what the range error, the colour and IsValueInRange go by.
    bool inBounds(double v) const;
    // Whether v lies on a step of 1/stepsPerUnit, to within kv::doubZero of it.
    static bool onStep(double v, int stepsPerUnit);

    double fmaxvalue = 0;
    double fminvalue = 0;
    int fDecimals = 0;
    bool FplusZeigen = false;
    bool FVirtelschritte = false;
    QString FFehlerMessage;
    double fWheelValue = 0;
    double fWheelValueShift = 0;
    TColor FFehlerfarbe = clWindow;
    TColor FNormalfarbe = clWindow;
    bool FAchtelschritte = false;
    // The colour the background shows now; the palette is touched only when it changes.
    TColor fShownColor = clWindow;
    // The text GetValue read last, and its value.
    struct ReadValue {
        QString text;
        double value;
        bool amount;
    };
    const ReadValue& Read() const;
    bool fMarkedNoAmount = false;
    // Why the amount failed (MarkFailed), until the text changes.
    QString fFailure;
    // Paints a change of MarkedInvalid.
    void ShowInvalidEntry();
    mutable std::optional<ReadValue> fRead;
};
