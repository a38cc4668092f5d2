#pragma once

#include <functional>

#include "base/tools/externaltool.h"

class QMenu;

// Rebuilds the Tools menu's tool items: everything after the first item ("&External
// Tools...") goes, then a separator and one item per tool (command ids from 32772, the title
// and, after a tab, the hot key's text) follow when there are tools. Choosing item i calls
// `launch(i)`.
void UpdateToolsMenu(QMenu* menu, const CExternalToolArray& tools,
                     const std::function<void(int index)>& launch);
