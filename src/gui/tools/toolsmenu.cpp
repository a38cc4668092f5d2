/*
 * Rebuilds the tool items of the Tools menu from the tool list and wires each item to the `launch`
 * callback by the tool's index.
 */
#include "gui/tools/toolsmenu.h"

#include <QAction>
#include <QMenu>

#include "gui/common/qtports.h"

void UpdateToolsMenu(QMenu* menu, const CExternalToolArray& tools,
                     const std::function<void(int index)>& launch) {
    // Takes a copy of the list before removing items, and starts at 1 so the first item stays.
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 1; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        // Items of earlier rebuilds are ours; anything else placed there belongs to its owner.
        if (actions[i]->parent() == menu) {
            delete actions[i];
        }
    }
    const ToolsMenu items = BuildToolsMenu(tools);
    if (items.separator) {
        menu->addSeparator();
    }
    for (const ToolsMenuItem& item : items.items) {
        QAction* action = menu->addAction(ToQt(item.text));
        action->setData(item.id);
        const int index = ToolIndexFromCommandId(item.id);
        // `launch` is copied into the lambda, so it outlives this call. With `menu` as the
        // context, the connection ends when the menu is destroyed, and an empty `launch` does
        // nothing.
        QObject::connect(action, &QAction::triggered, menu, [launch, index] {
            if (launch) {
                launch(index);
            }
        });
    }
}
