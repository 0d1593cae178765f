#include <gtest/gtest.h>

#include "korvel/parser/parser.h"

TEST(ParserSmoke, Placeholder) {
  korvel::parser::Parser p(std::string_view("a: 1"));
  korvel::parser::Event e;
  while (p.next(e)) {
  }
  EXPECT_FALSE(p.error().has_value());
}
