// The to-do frame inside the desktop's window, for the to-do tests: user
// bob's Todo folder, to-dos put into Todo.dm as another program would, what
// the table and the change log hold afterwards, and the person's presses.
#ifndef PIM_TODO_TESTS_TODOFIXTURE_H
#define PIM_TODO_TESTS_TODOFIXTURE_H

#include "Pim/Data/ModifyLog.h"
#include "Pim/Main/tests/LorvaneFixture.h"
#include "Pim/Todo/ModifyTodo.h"
#include "Pim/Todo/PIMTodo.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A to-do as stored. StoreTodos writes each text with a NUL after it (a
// CONTENT or NOTE of 4,096 bytes without); Todos gives each text field's
// bytes as the table holds them, NULs included.
struct StoredTodo {
    uint32_t id;
    std::string content;
    std::string status;
    uint16_t group;
    std::string priority;
    std::string dueDate;
    std::string note;
};

class TodoFixture : public LorvaneFixture {
protected:
    // bob's Todo folder (not made here).
    std::filesystem::path TodoFolder() const;
    std::filesystem::path TodoFile(const std::string &name) const { return TodoFolder() / name; }

    // Adds to-dos to Todo.dm (made when missing), as the sync program would.
    void StoreTodos(const std::vector<StoredTodo> &todos);
    std::vector<StoredTodo> Todos() const;
    // Change log rows as (type, id).
    std::vector<std::pair<uint32_t, uint32_t>> LogPairs() const;

    // The window on the to-do module, and its frame.
    TTodo &OpenTodos();
    TTodo *frame = nullptr;

    // The shown texts of one column, row by row.
    std::vector<std::string> Column(int column) const;
    std::vector<std::string> BoxEntries() const;
    void Press(int row);
    void Pick(int index);
    // Runs action and answers the to-do editor it opens with act.
    void WithEditor(QAction *action, std::function<void(TModifyTodoForm *)> act);
};

#endif
