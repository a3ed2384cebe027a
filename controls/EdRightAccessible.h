#pragma once

#include <QAccessibleWidget>

class TEdRight;

namespace kv {

// Names field by label too, for screen readers: field's accessible interface reports a
// labelled-by relation to label besides the one to the label whose buddy it is, since a
// field in a grid is named by its row and its column and a label is the buddy of one field
// only.  Each label is reported once, in the order added; one that is destroyed is no longer
// reported.
void addAccessibleLabel(TEdRight* field, QWidget* label);

} // namespace kv

// What a screen reader sees of a TEdRight: an editable text (a read-only field is read-only
// only, and offers no editing), its text as the value, each character where it is drawn, and
// a labelled-by relation to every label that names it (kv::addAccessibleLabel), not only to
// the one whose buddy it is; none where several labels name it and it has a name of its own,
// which then speaks for them.
class TEdRightAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TEdRightAccessible(TEdRight* edit);

    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QAccessible::State state() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    TEdRight* edit() const;
    // Where the character at offset is drawn, in the field's coordinates.
    QRect localCharacterRect(int offset) const;
};
