/*
 * Constructs the store through ApplyDefaults and copies between any two item views control by
 * control: as text for text kinds, as ticks for the rest.
 */
#include "device/item_store.h"

#include "device/codecs.h"
#include "device/items.h"

TItemStore::TItemStore() { ApplyDefaults(*this); }

void CopyItems(const TItemView& From, TItemView& To)
{
    for (const TItemDef& Item : ItemTable())
        for (const QString& Control : ItemControls(Item)) {
            if (IsTextKind(Item.Kind))
                To.SetItemText(Control, From.ItemText(Control));
            else
                To.SetItemChecked(Control, From.ItemChecked(Control));
        }
}
