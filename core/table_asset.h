#pragma once
// Table assets: the designers' spreadsheets. One workbook is one ExcelSO, a
// data asset holding its sheets in order; every sheet names the class of its
// rows, and every row is a list of named typed cells (NamedVariable).
//
// In a content package a table is JSON of the kind "table":
//   {"type": "table", "sheets": [
//     {"class": "EnemyData",
//      "columns": ["id:Int", "referName:String", "prefab:Object", "weight:Float"],
//      "rows": [[1001, "Slime", {"asset": "Assets/Prefabs/Slime.prefab"}, 1.5],
//               [1002, "Bat", "", 0.8]]}]}
// "columns" gives each column as "name:Type", Type one of Float, Int, String,
// Bool, Vector3, Object, Data, ListString, ListInt, AnimCurve, Color,
// Vector2. Every row has one entry per column, in column order, written in
// the column type's form:
//   Int        a whole number, or its text ("7")
//   Float      a number, or its text ("0.5")
//   String     a text
//   Bool       true or false, or the text "True" / "False"
//   Vector2, Vector3, Color   an array of 2, 3 or 4 numbers, or "(x,y,z)"
//   Object     {"asset": "<address>"}, or "" for a cell without an object
//   Data, AnimCurve           a JSON object (a curve as in configurations'
//              typed values: keys, preWrapMode, postWrapMode), or its text
//   ListString an array of texts (none holding ","), or the text "a,b,c"
//   ListInt    an array of whole numbers, or the text "1,2,3"
//   null       the row has no such cell at all
// Column names are exact and case-sensitive; a name given twice, a row of
// the wrong length or a value that does not fit its column fails the load
// with the asset, sheet, row and column.
//
// At run time a loader makes a working copy with New(): every row becomes an
// object of its sheet's row class, set up from its cells (each cell parsed
// once, here; a cell that does not parse or a name given twice in a row
// fails New with a TableError). Consumers then take one sheet as a typed list
// with Get<T>(sheet) and read columns through the row class's getters; a
// missing column or a cell of the wrong type fails the getter that reads it,
// so a table that lacks a column nothing reads still loads. New checks each
// row against the columns its class reads and logs a warning naming the
// asset, sheet, row and column of the first one that would fail.
// Sheets and rows are counted from 0 in messages, as in the file.
//
// Row classes are made by name from the class registry, else from the code
// patch's class provider; a name that gives no row object leaves its rows
// empty and logs an error once for the sheet.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/serialized_script.h"
#include "core/typed_variable.h"
#include "engine/data_asset.h"
#include "engine/reflection.h"

namespace game {

// A table that does not load or a row that does not answer a column: the
// message names the asset, sheet, row and column.
class TableError : public VarError {
 public:
  using VarError::VarError;
};

// Where a sheet's rows came from, for messages.
struct SheetOrigin {
  std::string asset;  // content address; empty for a table made in code
  int sheet = 0;
  std::string rowClass;
};

// The localisation service's text for a term in the current language, as
// rows' display texts ask for it; empty when there is none (or no engine).
std::string LocalizeTerm(std::string_view term);

// Base of the game's row classes: the row's cells as a dictionary from column
// name to parsed value, and getters that read one column each.
//
// Column kinds (what a getter does with the cell it reads):
//   int, float      the value; a missing column, another type or no value fails
//   string          the text; missing or another type fails; no value: ""
//   string or null  the text, or nullopt for another type or no value;
//                   missing fails
//   enum            the text parsed as an enumerator name, exact in case;
//                   missing, another type, no value or an unknown name fails
//   object (sprite, template, buff)  the object when it is of that kind,
//                   else null; missing fails
//   int list        the list, or null for another type or no value; missing
//                   fails
// Indexed columns are a prefix and an index in decimal ("CostType" + 12 is
// the column CostType12); an index with no such column fails like any
// missing column.
class TableRow : public engine::Reflectable, public IData {
  ENGINE_CLASS(TableRow, engine::Reflectable)

  VarDict& variables() override { return variables_; }
  const VarDict& variables() const { return variables_; }
  void SetVariables(VarDict variables) override { variables_ = std::move(variables); }
  // A new dictionary from the cells in order, each parsed afresh. A name
  // given twice or a text that does not parse fails; null fails too.
  void Setup(const std::vector<NamedVariable>* values) override;

  // Reads every fixed column this class has a getter for, failing like the
  // getter at the first missing column or cell of the wrong type. New runs
  // it on every row and logs the failure as a warning for the designer.
  virtual void CheckColumns() const {}

  void SetOrigin(std::shared_ptr<const SheetOrigin> origin, int row);
  // "Assets/Data/EnemyPool.asset: sheet 0 (EnemyData), row 3", or the class
  // name for a row made in code.
  std::string Where() const;

  static std::string Indexed(std::string_view prefix, int index);

 protected:
  TableRow() = default;
  TableRow(const TableRow&) = default;
  TableRow& operator=(const TableRow&) = delete;

  int32_t IntCell(std::string_view column) const;
  float FloatCell(std::string_view column) const;
  std::string StringCell(std::string_view column) const;
  std::optional<std::string> StringOrNullCell(std::string_view column) const;
  template <class E>
  E EnumCell(std::string_view column, std::string_view enumName) const;
  template <class T>
  T* ObjectCell(std::string_view column) const;
  const std::vector<int32_t>* IntListCell(std::string_view column) const;
  // Fails unless the column is present (the lenient kinds' check).
  void RequireCell(std::string_view column) const;

  // A display text cached in `cache`: asked of the localisation service
  // until it gives a non-empty text, then kept.
  static const std::string& CachedText(std::string& cache, std::string_view term);

  [[noreturn]] void FailColumn(std::string_view column, const std::string& why) const;

  VarDict variables_;

 private:
  VarValue Cell(std::string_view column) const;
  std::shared_ptr<const SheetOrigin> origin_;
  int row_ = -1;
};

// One spreadsheet row: its cells in column order.
struct ExcelRow {
  std::vector<NamedVariable> row;
};

// One sheet: the name of its row class and its rows.
struct ExcelTable {
  using RowArray = std::vector<std::shared_ptr<IData>>;

  std::string scriptName;
  std::vector<ExcelRow> rows;

  // One slot per row, in order: an object of the row class set up from the
  // row's cells, or empty when no row object could be made. Fails with a
  // TableError at the first row that does not set up; a row that lacks a
  // column its class reads loads, with a warning.
  RowArray LoadData(std::string_view asset = {}, int sheet = 0) const;
};

class ExcelSO : public engine::DataAsset {
  ENGINE_CLASS(ExcelSO, engine::DataAsset)

  using RowArray = ExcelTable::RowArray;

  std::vector<ExcelTable> tableDataList;
  // One row array per sheet: filled by New on the working copy only.
  std::optional<std::vector<RowArray>> data;
  // The content address the table was loaded from (messages).
  std::string address;

  // A new working copy: the sheets copied deeply and every row made. This
  // asset is left as it is. Fails with a TableError.
  std::unique_ptr<ExcelSO> New() const;

  // The sheet's row array itself. Fails on an authored asset (no rows made)
  // and for a sheet the table does not have.
  const RowArray& Get(int pageIndex) const;
  // A new list of the sheet's rows as T, sharing the rows. An empty slot is
  // an empty entry; a row of another class fails the whole call.
  template <class T>
  std::vector<std::shared_ptr<T>> Get(int pageIndex) const;

 private:
  [[noreturn]] void FailRowClass(int pageIndex, size_t row, std::string_view wanted) const;
};

// An int list as one authored field.
struct ListInt : engine::Reflectable {
  ENGINE_CLASS(ListInt, engine::Reflectable)
  std::vector<int32_t> value;
};

// --- Templates --------------------------------------------------------------

template <class E>
E TableRow::EnumCell(std::string_view column, std::string_view enumName) const {
  static_assert(engine::EnumNames<E>::defined, "declare the enumeration's names with ENGINE_ENUM_NAMES");
  VarValue v = Cell(column);
  if (v.kind() != VarKind::String)
    FailColumn(column, std::string("expected the text of a ") + std::string(enumName) + " value, found " +
                           VarKindName(v.kind()));
  const std::string& text = v.AsString();
  for (auto& [name, value] : engine::EnumNames<E>::Get())
    if (name == text) return static_cast<E>(value);
  FailColumn(column, "\"" + text + "\" is not a " + std::string(enumName) + " value");
}

template <class T>
T* TableRow::ObjectCell(std::string_view column) const {
  VarValue v = Cell(column);
  if (v.kind() != VarKind::Object) return nullptr;
  return dynamic_cast<T*>(v.AsObject());
}

template <class T>
std::vector<std::shared_ptr<T>> ExcelSO::Get(int pageIndex) const {
  const RowArray& rows = Get(pageIndex);
  std::vector<std::shared_ptr<T>> out;
  out.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) {
      out.push_back(nullptr);
      continue;
    }
    std::shared_ptr<T> row = std::dynamic_pointer_cast<T>(rows[i]);
    if (!row) {
      if constexpr (engine::HasStaticClass<T>::value)
        FailRowClass(pageIndex, i, T::StaticClass().name());
      else
        FailRowClass(pageIndex, i, typeid(T).name());
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace game
