#include "controls/EdRightAccessible.h"

#include "controls/Edit2.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// The labels added to a field, held as a child of the field so that they go with it.
class AccessibleLabels : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    std::vector<QPointer<QWidget>> labels;
};

// The labels added to field; nullptr before the first.
AccessibleLabels* accessibleLabelsOf(const QWidget* field)
{
    return field->findChild<AccessibleLabels*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

void kv::addAccessibleLabel(TEdRight* field, QWidget* label)
{
    AccessibleLabels* held = accessibleLabelsOf(field);
    if (!held)
        held = new AccessibleLabels(field);
    held->labels.emplace_back(label);
}

TEdRightAccessible::TEdRightAccessible(TEdRight* edit) : QAccessibleWidget(edit, QAccessible::EditableText)
{
}

TEdRight* TEdRightAccessible::edit() const
{
    return static_cast<TEdRight*>(widget());
}

QString TEdRightAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return edit()->text();
    return QAccessibleWidget::text(t);
}

void TEdRightAccessible::setText(QAccessible::Text t, const QString& text)
{
    if (t == QAccessible::Value && !edit()->isReadOnly())
        edit()->setText(text);
}

QAccessible::State TEdRightAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = edit()->isReadOnly();
    state.editable = !edit()->isReadOnly();
    state.selectableText = true;
    return state;
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> TEdRightAccessible::relations(QAccessible::Relation match) const
{
    auto relations = QAccessibleWidget::relations(match);
    if (!(match & QAccessible::Label))
        return relations;
    const AccessibleLabels* held = accessibleLabelsOf(edit());
    if (!held)
        return relations;
    // Orca 43 reads the first labelled-by relation alone and then ignores the name: a field
    // that several labels name, and whose own name joins them, is known by that name only.
    const auto named = std::count_if(held->labels.begin(), held->labels.end(),
                                     [](const QPointer<QWidget>& label) { return !label.isNull(); });
    if (named > 1 && !edit()->accessibleName().isEmpty()) {
        relations.removeIf([](const auto& relation) { return relation.second & QAccessible::Label; });
        return relations;
    }
    for (const QPointer<QWidget>& label : held->labels) {
        if (!label)
            continue;
        QAccessibleInterface* labelInterface = QAccessible::queryAccessibleInterface(label);
        const QPair<QAccessibleInterface*, QAccessible::Relation> relation(labelInterface, QAccessible::Label);
        // A label that is also the field's buddy is named once.
        if (labelInterface && !relations.contains(relation))
            relations.append(relation);
    }
    return relations;
}

void* TEdRightAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface && !edit()->isReadOnly())
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void TEdRightAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !edit()->hasSelectedText())
        return;
    *startOffset = edit()->selectionStart();
    *endOffset = edit()->selectionEnd();
}

int TEdRightAccessible::selectionCount() const
{
    return edit()->hasSelectedText() ? 1 : 0;
}

void TEdRightAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TEdRightAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        edit()->deselect();
}

void TEdRightAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        edit()->setSelection(startOffset, endOffset - startOffset);
}

int TEdRightAccessible::cursorPosition() const
{
    return edit()->cursorPosition();
}

void TEdRightAccessible::setCursorPosition(int position)
{
    edit()->setCursorPosition(position);
}

QString TEdRightAccessible::text(int startOffset, int endOffset) const
{
    if (startOffset > endOffset)
        return {};
    return edit()->text().mid(startOffset, endOffset - startOffset);
}

int TEdRightAccessible::characterCount() const
{
    return static_cast<int>(edit()->text().size());
}

QRect TEdRightAccessible::localCharacterRect(int offset) const
{
    // The line edit tells where its cursor stands (as it tells an input method); the
    // characters lie at their advances from there, as its text is drawn in one run.
    const QRect cursor = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetrics fm = edit()->fontMetrics();
    const QString t = edit()->text();
    offset = std::clamp(offset, 0, static_cast<int>(t.size()));
    const int x = cursor.center().x() + fm.horizontalAdvance(t.left(offset)) -
                  fm.horizontalAdvance(t.left(edit()->cursorPosition()));
    return QRect(x, cursor.top(), fm.horizontalAdvance(t.mid(offset, 1)), cursor.height());
}

QRect TEdRightAccessible::characterRect(int offset) const
{
    const QRect r = localCharacterRect(offset);
    return QRect(edit()->mapToGlobal(r.topLeft()), r.size());
}

int TEdRightAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = edit()->mapFromGlobal(point);
    for (int i = 0; i < characterCount(); ++i)
        if (localCharacterRect(i).contains(local))
            return i;
    return -1;
}

void TEdRightAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The line edit scrolls to its cursor.
    edit()->setCursorPosition(endIndex);
    edit()->setCursorPosition(startIndex);
}

QString TEdRightAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One run of plain text: no attributes anywhere.
    *startOffset = 0;
    *endOffset = std::max(characterCount(), offset);
    return {};
}

void TEdRightAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TEdRightAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void TEdRightAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    // Text from an assistive tool arrives as a paste does: unfiltered.
    QString t = edit()->text();
    t.replace(startOffset, endOffset - startOffset, text);
    edit()->setText(t);
}

#include "EdRightAccessible.moc"
