// Tables: an asset of sheets of typed values, loaded and made into rows.
#include "core/table_asset.h"
#include "engine/content.h"
#include "fuzz/harness.h"

FUZZ_TARGET(tables) {
  auto e = fuzz::MakeEngine();
  constexpr std::string_view kAddress = "Assets/Data/Fuzz.asset";
  fuzz::MountWithBase(*e, kAddress, fuzz::Text(data, size));
  try {
    auto* table = e->content().Load<game::ExcelSO>(kAddress);
    std::unique_ptr<game::ExcelSO> copy = table->New();
    for (size_t i = 0; i < copy->tableDataList.size(); ++i) copy->Get(static_cast<int>(i));
  } catch (const engine::AssetError&) {
  } catch (const game::VarError&) {  // TableError and the cells' errors
  }
  return 0;
}
