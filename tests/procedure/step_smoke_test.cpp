/*
 * Runs a small program on four rows of two variables and prints the return code, the log and each
 * recorded table's name, row count and columns.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "procedure/step_run.h"
TEST(StepSmoke, Runs) {
  auto run = step_test::run_step("BORVA DATA=one; VAR x y; RUN;", {{"ONE", "x,y\n1.2,2.0\n2.3,2.9\n3.1,3.3\n4.8,5.1\n"}});
  std::cout << "rc " << run.result.return_code << "\n" << run.log_text();
  for (auto& e : run.recording->outputs) if (auto* t = std::get_if<zav::output::TableInstance>(&e)) {
    std::cout << t->name << " rows " << t->rows.size() << " cols";
    for (auto& c : t->columns) std::cout << " " << c.name;
    std::cout << "\n";
  }
}
