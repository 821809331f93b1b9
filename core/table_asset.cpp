/*
 * Reads tables from JSON and turns them into row objects whose cells are fetched by column name.
 * ReadTableAsset checks the document and stores each cell as a typed text, which yields an
 * authored table without row objects. New copies that table and lets LoadData create and set up
 * the rows of each sheet; Get serves rows from such a copy only. Failures differ in reach: a cell
 * that cannot be set up aborts the load, a row class that cannot be used leaves its slots null
 * with one logged error, and a bad column only warns until its getter is called.
 */
#include "core/table_asset.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(TableRow, "TableRow") {}
ENGINE_DEFINE_CLASS(ExcelSO, "ExcelSO") { c.Field("tableDataList", &ExcelSO::tableDataList); }
ENGINE_DEFINE_CLASS(ListInt, "ListInt") { c.Field("value", &ListInt::value); }

// --- Localised terms --------------------------------------------------------

std::string LocalizeTerm(std::string_view term) {
  // Without a running engine the result is empty, which CachedText does not treat as cached, so
  // the term is looked up again later.
  engine::Engine* engine = engine::Engine::Current();
  return engine ? engine->localization().GetTranslation(term) : std::string();
}

// --- Rows -------------------------------------------------------------------

void TableRow::Setup(const std::vector<NamedVariable>* values) {
  // Starts from an empty dictionary, so a repeated Setup does not mix old cells with new ones.
  variables_ = VarDict();
  if (!values) throw TableError(Where() + ": no cells to set the row up from");
  try {
    AddNamedValues(variables_, *values);
  } catch (const VarError& e) {
    // Conversion errors know nothing of the sheet, so the row's place is put in front here.
    throw TableError(Where() + ": " + e.what());
  }
}

// LoadData calls this before Setup; otherwise an error in Setup could not tell which asset, sheet
// and row it came from.
void TableRow::SetOrigin(std::shared_ptr<const SheetOrigin> origin, int row) {
  origin_ = std::move(origin);
  row_ = row;
}

// For asset "items", sheet 0, class ItemRow and row 3 this gives "items: sheet 0 (ItemRow), row
// 3". Sheets and rows count from 0, and rows exclude the column header. Without an origin it is
// just "ItemRow row".
std::string TableRow::Where() const {
  const engine::ClassInfo* info = GetClassInfo();
  std::string cls = info ? info->name() : "table";
  if (!origin_) return cls + " row";
  std::string out = origin_->asset.empty() ? std::string() : origin_->asset + ": ";
  return out + "sheet " + std::to_string(origin_->sheet) + " (" + cls + "), row " + std::to_string(row_);
}

// Builds the names of numbered columns: "cost" and 2 give "cost2".
std::string TableRow::Indexed(std::string_view prefix, int index) {
  return std::string(prefix) + std::to_string(index);
}

void TableRow::FailColumn(std::string_view column, const std::string& why) const {
  throw TableError(Where() + ": column \"" + std::string(column) + "\": " + why);
}

// ReadSheet leaves null cells out of the row, so a null cell fails here just as a column that does
// not exist.
VarValue TableRow::Cell(std::string_view column) const {
  VarValue v;
  if (!variables_.TryGet(column, v)) FailColumn(column, "the row has no such column");
  return v;
}

void TableRow::RequireCell(std::string_view column) const { (void)Cell(column); }

// There is no conversion between kinds: a Float cell holding 3 fails here, and FloatCell refuses
// an Int cell in the same way.
int32_t TableRow::IntCell(std::string_view column) const {
  VarValue v = Cell(column);
  if (v.kind() != VarKind::Int) FailColumn(column, std::string("expected an Int cell, found ") + VarKindName(v.kind()));
  return v.AsInt();
}

float TableRow::FloatCell(std::string_view column) const {
  VarValue v = Cell(column);
  if (v.kind() != VarKind::Float)
    FailColumn(column, std::string("expected a Float cell, found ") + VarKindName(v.kind()));
  return v.AsFloat();
}

std::string TableRow::StringCell(std::string_view column) const {
  VarValue v = Cell(column);
  // A cell without a value reads as an empty text; other kinds that are not a string still fail.
  if (v.kind() == VarKind::None) return {};
  if (v.kind() != VarKind::String)
    FailColumn(column, std::string("expected a String cell, found ") + VarKindName(v.kind()));
  return v.AsString();
}

std::optional<std::string> TableRow::StringOrNullCell(std::string_view column) const {
  VarValue v = Cell(column);
  // A cell of another kind gives no value here and does not fail, but a missing column still
  // throws from Cell.
  if (v.kind() != VarKind::String) return std::nullopt;
  return v.AsString();
}

const std::vector<int32_t>* TableRow::IntListCell(std::string_view column) const {
  VarValue v = Cell(column);
  if (v.kind() != VarKind::ListInt) return nullptr;
  return &v.AsListInt();
}

const std::string& TableRow::CachedText(std::string& cache, std::string_view term) {
  // The first translation that is not empty is kept, so a later change of language does not reach
  // a text already cached. An empty result is asked for again on each call.
  if (cache.empty()) cache = LocalizeTerm(term);
  return cache;
}

// --- Sheets -----------------------------------------------------------------

namespace {

// A column the row's class reads that is missing or of the wrong type is the
// designer's to mend, so it is logged here with its place; the row still
// loads, and only the getter that reads the column fails.
void WarnOfColumns(const TableRow& row) {
  try {
    row.CheckColumns();
  } catch (const TableError& e) {
    engine::LogWarning(e.what());
  }
}

}  // namespace

ExcelTable::RowArray ExcelTable::LoadData(std::string_view asset, int sheet) const {
  // One slot per authored row from the start, so indices match the sheet even where a row could
  // not be made and its slot stays null.
  RowArray out(rows.size());
  auto origin = std::make_shared<SheetOrigin>(SheetOrigin{std::string(asset), sheet, scriptName});
  std::string place = (asset.empty() ? std::string() : std::string(asset) + ": ") + "sheet " + std::to_string(sheet);
  // The same cause usually repeats on every row, so only the first failure of a sheet is logged.
  bool reported = false;
  auto report = [&](const std::string& why) {
    if (reported) return;
    reported = true;
    engine::LogError(place + ": " + why + "; its " + std::to_string(rows.size()) + " rows stay empty");
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    // The class is resolved for every row, as the patch's provider may
    // answer differently from one call to the next.
    std::unique_ptr<engine::Reflectable> made;
    // A registered class takes precedence. If it exists but cannot be created, the hotfix types
    // are not tried.
    if (const engine::ClassInfo* cls = engine::ClassRegistry::Instance().Find(scriptName)) {
      made = cls->Create();
      if (!made) {
        report("the row class \"" + scriptName + "\" cannot be created");
        continue;
      }
    } else {
      made = HotfixTypeManager::CreateType(scriptName);
      if (!made) {
        report("no row class named \"" + scriptName + "\"");
        continue;
      }
    }
    IData* data = dynamic_cast<IData*>(made.get());
    if (!data) {
      report("\"" + scriptName + "\" is not a table row class");
      continue;
    }
    std::shared_ptr<engine::Reflectable> owner(std::move(made));
    // Shares ownership with owner while pointing at the IData part, so the object is still
    // destroyed as the Reflectable it was created as.
    std::shared_ptr<IData> row(owner, data);
    // A row class that implements IData without deriving from TableRow still loads, but gets no
    // origin and no column check.
    auto* tableRow = dynamic_cast<TableRow*>(data);
    if (tableRow) tableRow->SetOrigin(origin, static_cast<int>(i));
    try {
      data->Setup(&rows[i].row);
    } catch (const TableError&) {
      // A TableRow has already put its place into the message, so it passes unchanged. Other
      // exceptions get the place added below.
      throw;
    } catch (const std::exception& e) {
      throw TableError(place + " (" + scriptName + "), row " + std::to_string(i) + ": " + e.what());
    }
    // Comes after Setup, because the check reads the cells that Setup fills in.
    if (tableRow) WarnOfColumns(*tableRow);
    out[i] = std::move(row);
  }
  return out;
}

std::unique_ptr<ExcelSO> ExcelSO::New() const {
  auto copy = engine::ContentManager::CopyAs(*this);
  // The address is not a registered field, so it is carried over by hand; the copy needs it for
  // its own error messages.
  copy->address = address;
  std::vector<RowArray> sheets(copy->tableDataList.size());
  for (size_t i = 0; i < copy->tableDataList.size(); ++i)
    sheets[i] = copy->tableDataList[i].LoadData(address, static_cast<int>(i));
  // Set only after every sheet has loaded. If LoadData throws, the unfinished copy is destroyed
  // and the authored table is untouched.
  copy->data = std::move(sheets);
  return copy;
}

const ExcelSO::RowArray& ExcelSO::Get(int pageIndex) const {
  std::string where = address.empty() ? name() : address;
  if (!data) throw TableError(where + ": the rows are made by New (this is the authored table)");
  // The negative test comes first, because the cast would turn -1 into a huge index.
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= data->size())
    throw TableError(where + ": no sheet " + std::to_string(pageIndex) + " (the table has " +
                     std::to_string(data->size()) + ")");
  return (*data)[static_cast<size_t>(pageIndex)];
}

// The page must already have been checked, as Get does, since it indexes tableDataList directly.
void ExcelSO::FailRowClass(int pageIndex, size_t row, std::string_view wanted) const {
  std::string where = address.empty() ? name() : address;
  const std::string& cls = tableDataList[static_cast<size_t>(pageIndex)].scriptName;
  throw TableError(where + ": sheet " + std::to_string(pageIndex) + ", row " + std::to_string(row) + ": a " + cls +
                   " row, not a " + std::string(wanted));
}

// --- The "table" asset kind -------------------------------------------------

namespace {

std::string FloatText(double d, engine::FieldReadContext& ctx) {
  // Tested before the cast, because converting a double beyond the float range is undefined
  // behaviour.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    ctx.Fail("number out of the float range: " + std::to_string(d));
  float f = static_cast<float>(d);
  char buf[32];
  // Writes the shortest text that reads back as the same float, so 0.1 stays "0.1" and does not
  // become 0.10000000149. It does not depend on the locale.
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, res.ptr);
}

std::string NumberText(const nlohmann::json& j, bool whole, engine::FieldReadContext& ctx) {
  if (whole) {
    // A number written as 3.0 is parsed as floating point and is refused here, although its value
    // is whole.
    if (!j.is_number_integer()) ctx.Fail("expected a whole number, got " + engine::JsonKind(j));
    // Unsigned values are compared as such, because one above the 64-bit signed range would wrap
    // when read as signed: 18446744073709551615 would become -1 and pass the test.
    if (j.is_number_unsigned() ? j.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)
                               : (j.get<int64_t>() < INT32_MIN || j.get<int64_t>() > INT32_MAX))
      ctx.Fail("number out of the 32-bit range: " + j.dump());
    return j.dump();
  }
  if (!j.is_number()) ctx.Fail("expected a number, got " + engine::JsonKind(j));
  return FloatText(j.get<double>(), ctx);
}

// The text form of a cell of the given type; an Object cell links instead.
std::string CellText(const nlohmann::json& j, EVariableType type, engine::Ref<engine::Object>& link,
                     engine::FieldReadContext& ctx) {
  // Turns [1, 2.5] into "(1,2.5)". A string is taken as the finished text, and its form is not
  // checked here.
  auto vector = [&](size_t n) {
    if (j.is_string()) return j.get<std::string>();
    if (!j.is_array() || j.size() != n)
      ctx.Fail("expected an array of " + std::to_string(n) + " numbers or its text, got " + engine::JsonKind(j));
    std::string out = "(";
    for (size_t i = 0; i < n; ++i) {
      engine::FieldReadContext::Scope at(ctx, "[" + std::to_string(i) + "]");
      if (i) out += ",";
      out += NumberText(j[i], false, ctx);
    }
    return out + ")";
  };
  switch (type) {
    case EVariableType::Int:
      return j.is_string() ? j.get<std::string>() : NumberText(j, true, ctx);
    case EVariableType::Float:
      return j.is_string() ? j.get<std::string>() : NumberText(j, false, ctx);
    case EVariableType::String:
      if (!j.is_string()) ctx.Fail("expected a text, got " + engine::JsonKind(j));
      return j.get<std::string>();
    case EVariableType::Bool:
      if (j.is_boolean()) return j.get<bool>() ? "True" : "False";
      if (!j.is_string()) ctx.Fail("expected true, false or its text, got " + engine::JsonKind(j));
      return j.get<std::string>();
    case EVariableType::Vector2: return vector(2);
    case EVariableType::Vector3: return vector(3);
    // All four components are required; an array of three is refused.
    case EVariableType::Color: return vector(4);
    case EVariableType::Object:
      // The cell's text stays empty either way; the object itself travels through link.
      if (j.is_string() && j.get_ref<const std::string&>().empty()) return {};
      if (j.is_object() && j.size() == 1 && j.contains("asset") && j["asset"].is_string()) {
        link = ctx.LoadAsset(j["asset"].get<std::string>());
        return {};
      }
      ctx.Fail("expected {\"asset\": address} or \"\" for no object, got " + engine::JsonKind(j));
      return {};
    case EVariableType::Data:
    case EVariableType::AnimCurve:
      if (j.is_string()) return j.get<std::string>();
      if (!j.is_object()) ctx.Fail("expected a JSON object or its text, got " + engine::JsonKind(j));
      return j.dump();
    case EVariableType::ListString: {
      if (j.is_string()) return j.get<std::string>();
      if (!j.is_array()) ctx.Fail("expected an array of texts or its text, got " + engine::JsonKind(j));
      std::string out;
      for (size_t i = 0; i < j.size(); ++i) {
        engine::FieldReadContext::Scope at(ctx, "[" + std::to_string(i) + "]");
        if (!j[i].is_string()) ctx.Fail("expected a text, got " + engine::JsonKind(j[i]));
        const std::string& item = j[i].get_ref<const std::string&>();
        // The comma is the separator and has no escape, so the item "a,b" would come back as two
        // items.
        if (item.find(',') != std::string::npos) ctx.Fail("an item of a text list cannot hold \",\"");
        if (i) out += ",";
        out += item;
      }
      return out;
    }
    case EVariableType::ListInt: {
      if (j.is_string()) return j.get<std::string>();
      if (!j.is_array()) ctx.Fail("expected an array of whole numbers or its text, got " + engine::JsonKind(j));
      std::string out;
      for (size_t i = 0; i < j.size(); ++i) {
        engine::FieldReadContext::Scope at(ctx, "[" + std::to_string(i) + "]");
        if (i) out += ",";
        out += NumberText(j[i], true, ctx);
      }
      return out;
    }
  }
  ctx.Fail("unknown cell type");
  return {};
}

std::optional<EVariableType> TypeNamed(std::string_view name) {
  // Walks the values from 0 to Vector2, so the enum must stay without gaps and keep Vector2 last;
  // a type added after it would not be found. Names must match exactly, including case.
  for (int t = 0; t <= static_cast<int>(EVariableType::Vector2); ++t)
    if (EVariableTypeName(static_cast<EVariableType>(t)) == name) return static_cast<EVariableType>(t);
  return std::nullopt;
}

// The result is a view into the argument and lives no longer than the text behind it.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

ExcelTable ReadSheet(const nlohmann::json& j, engine::FieldReadContext& ctx) {
  if (!j.is_object()) ctx.Fail("expected a sheet object, got " + engine::JsonKind(j));
  // Unknown members are refused, so a misspelt key is reported and not silently ignored. The code
  // after each Fail relies on it not returning.
  for (auto& [key, v] : j.items())
    if (key != "class" && key != "columns" && key != "rows") ctx.Fail("a sheet has no member \"" + key + "\"");
  ExcelTable sheet;
  if (!j.contains("class") || !j["class"].is_string() || j["class"].get_ref<const std::string&>().empty())
    ctx.Fail("a sheet needs the \"class\" of its rows");
  sheet.scriptName = j["class"].get<std::string>();

  struct Column {
    std::string name;
    EVariableType type;
  };
  std::vector<Column> columns;
  {
    engine::FieldReadContext::Scope at(ctx, "columns");
    if (!j.contains("columns") || !j["columns"].is_array()) ctx.Fail("a sheet needs an array of \"columns\"");
    std::set<std::string, std::less<>> seen;
    const auto& cols = j["columns"];
    for (size_t i = 0; i < cols.size(); ++i) {
      engine::FieldReadContext::Scope atCol(ctx, "[" + std::to_string(i) + "]");
      if (!cols[i].is_string()) ctx.Fail("expected \"name:Type\", got " + engine::JsonKind(cols[i]));
      std::string_view column = cols[i].get_ref<const std::string&>();
      // Splits at the last colon, so a name may hold colons itself: "a:b:Int" is column "a:b" of
      // type Int.
      size_t colon = column.rfind(':');
      if (colon == std::string_view::npos) ctx.Fail("expected \"name:Type\", got \"" + std::string(column) + "\"");
      std::string_view name = Trimmed(column.substr(0, colon));
      std::string_view typeName = Trimmed(column.substr(colon + 1));
      if (name.empty()) ctx.Fail("a column needs a name");
      auto type = TypeNamed(typeName);
      if (!type) ctx.Fail("\"" + std::string(typeName) + "\" is not a cell type");
      // Compared after trimming and without the type, so "hp :Int" and "hp:Float" count as the
      // same column.
      if (!seen.emplace(name).second) ctx.Fail("the column \"" + std::string(name) + "\" is given twice");
      columns.push_back({std::string(name), *type});
    }
  }

  // Stays in force to the end of the function. The columns scope closed with its block above, so
  // row errors do not carry its path.
  engine::FieldReadContext::Scope at(ctx, "rows");
  if (!j.contains("rows") || !j["rows"].is_array()) ctx.Fail("a sheet needs an array of \"rows\"");
  const auto& rows = j["rows"];
  sheet.rows.resize(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    engine::FieldReadContext::Scope atRow(ctx, "[" + std::to_string(r) + "]");
    const auto& cells = rows[r];
    if (!cells.is_array()) ctx.Fail("expected a row array, got " + engine::JsonKind(cells));
    // Cells are matched to columns by position, so a short row is not padded; a gap has to be
    // written as null.
    if (cells.size() != columns.size())
      ctx.Fail("the row has " + std::to_string(cells.size()) + " cells for " + std::to_string(columns.size()) +
               " columns");
    auto& out = sheet.rows[r].row;
    out.reserve(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
      if (cells[c].is_null()) continue;
      engine::FieldReadContext::Scope atCell(ctx, columns[c].name);
      NamedVariable cell;
      cell.name = columns[c].name;
      cell.type = columns[c].type;
      // For an Object cell this fills linkedObject and returns an empty text.
      cell.value = CellText(cells[c], columns[c].type, cell.linkedObject, ctx);
      out.push_back(std::move(cell));
    }
  }
  return sheet;
}

std::unique_ptr<engine::Object> ReadTableAsset(const nlohmann::json& doc, engine::FieldReadContext& ctx) {
  // "type" is accepted but not read here.
  for (auto& [key, v] : doc.items())
    if (key != "type" && key != "sheets") ctx.Fail("a table has no member \"" + key + "\"");
  if (!doc.contains("sheets") || !doc["sheets"].is_array()) ctx.Fail("a table needs an array of \"sheets\"");
  auto table = std::make_unique<ExcelSO>();
  // Names the table in later messages, and New passes it on to the rows.
  table->address = ctx.Source();
  const auto& sheets = doc["sheets"];
  table->tableDataList.reserve(sheets.size());
  for (size_t i = 0; i < sheets.size(); ++i) {
    engine::FieldReadContext::Scope at(ctx, "sheets[" + std::to_string(i) + "]");
    table->tableDataList.push_back(ReadSheet(sheets[i], ctx));
  }
  return table;
}

// Registers the reader during static initialisation. The comma expression only supplies a value
// for the constant, which nothing reads.
[[maybe_unused]] const bool kTableKindRegistered =
    (engine::ContentManager::RegisterDefaultKind("table", ReadTableAsset), true);

}  // namespace

}  // namespace game
