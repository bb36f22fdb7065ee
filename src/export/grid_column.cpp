#include "export/grid_column.h"

namespace ionlog {

std::vector<GridColumn> DefaultGridColumns() {
  return {
      {"N", "№ п/п", 30},
      {"NDEV", "№ Прибора", 60},
      {"MODE", "№ режима измерения", 75},
      {"CHAN", "Канал", 45},
      {"ION", "Ион", 80},
      {"VALUE", "Результат измерения", 80},
      {"UNIT", "Размер- ность", 80},
      {"T", "Темпе- ратура", 60},
      {"DEV_TIME", "Время_", 55},
      {"DEV_DATE", "Дата_", 55},
      {"TIME", "Время", 55},
      {"DATE", "Дата", 55},
      {"NOTE", "Пояснения", 250, true, false},
  };
}

}  // namespace ionlog
