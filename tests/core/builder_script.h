// Helpers shared by the core tests: event scripts for the tree builder and a
// compact dump of trees (defined in builder_script_test.cpp, which documents
// the notation), and the naming of parameterised cases.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/parser/event.h"
#include "korvel/parser/parse_error.h"
#include "korvel/tree/core_error.h"
#include "korvel/tree/load_options.h"
#include "korvel/tree/tree.h"

namespace korvel::testing {

/// Events plus the storage their views point into.
struct Script {
  std::deque<std::string> texts;
  std::vector<parser::Event> events;
};

Script parse_script(const std::string& text);
std::string dump(const tree::Tree& t);
std::string dump(const tree::Tree& t, tree::NodeId id);
tree::CoreResult<tree::Tree> build_script(const std::string& script,
                                          const tree::LoadOptions& options,
                                          const std::optional<parser::ParseError>& failure);
tree::CoreResult<std::vector<tree::Tree>> build_script_documents(const std::string& script,
                                                                 const tree::LoadOptions& options);

/// Names parameterised cases after their `name` field.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& param_info) const {
    return param_info.param.name;
  }
};

}  // namespace korvel::testing
