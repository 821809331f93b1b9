/*
 * Gives table tests two ways to get a row. The cell helpers pair a name with a value text, and
 * MakeRow hands a list of them to the row's Setup, with no package involved. The fixture instead
 * writes a package to disk and mounts it, after which LoadError can ask for an address.
 */
#pragma once
// Shared by the table tests: a fresh engine, a package written per test, and
// rows made straight from cells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/table_asset.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "support/package_writer.h"

namespace table_test {

inline game::NamedVariable Cell(std::string name, game::EVariableType type, std::string value) {
  return game::NamedVariable(std::move(name), type, std::move(value));
}
inline game::NamedVariable Int(std::string name, int value) {
  return Cell(std::move(name), game::EVariableType::Int, std::to_string(value));
}
inline game::NamedVariable Float(std::string name, std::string value) {
  return Cell(std::move(name), game::EVariableType::Float, std::move(value));
}
inline game::NamedVariable Text(std::string name, std::string value) {
  return Cell(std::move(name), game::EVariableType::String, std::move(value));
}
inline game::NamedVariable Link(std::string name, engine::Object* obj) {
  game::NamedVariable v(std::move(name), game::EVariableType::Object, "");
  // An object cell has no text form here: the target travels in linkedObject.
  v.linkedObject = obj;
  return v;
}

template <class Row>
std::shared_ptr<Row> MakeRow(std::vector<game::NamedVariable> cells) {
  auto row = std::make_shared<Row>();
  // Setup is given a pointer to this function's own vector, so the row must not keep it past the
  // call.
  row->Setup(&cells);
  return row;
}

struct TableFixture : ::testing::Test {
  // The process id keeps parallel runs apart, and the test name keeps the tests of one run apart.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("table_test_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  engine::Engine engine;
  engine::ContentManager& content = engine.content();

  // A test that never called Mount has no directory; remove_all accepts that.
  ~TableFixture() override { std::filesystem::remove_all(dir); }

  void Mount(const testing_support::PackageFiles& files) {
    testing_support::WritePackage(dir / "base", "base", "1", files);
    content.Mount(dir / "base");
  }

  // An empty string means the load did not throw; exceptions of other kinds pass through to the
  // test.
  std::string LoadError(const std::string& address) {
    try {
      content.LoadObject(address);
    } catch (const engine::AssetError& e) {
      return e.what();
    }
    return "";
  }

  template <class F>
  std::string ErrorOf(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

}  // namespace table_test
