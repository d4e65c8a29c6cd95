// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small RAII wrapper of the SQLite C API: one connection, prepared statements, and an
// exception carrying SQLite's own message when something fails.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tovalin {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

class SqliteStatement;

class SqliteConnection {
public:
    enum class Mode {
        ReadWriteCreate,
        // Reads a file that nothing may change meanwhile, making no file beside it: for a
        // database in a folder this user cannot write.
        ReadOnlyImmutable,
    };

    // Opens the database file (creating it when missing, in ReadWriteCreate); throws SqliteError.
    explicit SqliteConnection(const std::string& file, Mode mode = Mode::ReadWriteCreate);
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // Runs every statement of `sql`.
    void execute(std::string_view sql);
    SqliteStatement prepare(std::string_view sql);
    sqlite3* handle() const { return m_db; }
    // True when SQLite opened the file for reading only (the file is not writable).
    bool readOnly() const;

private:
    sqlite3* m_db = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& connection, std::string_view sql);
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, std::int64_t number);
    SqliteStatement& bindBlob(int index, std::string_view bytes);
    SqliteStatement& bindNull(int index);
    // Clears the bindings' use so far, for running the statement again.
    void reset();
    // Runs one step: true while a row is there.
    bool step();
    // Runs the statement to its end.
    void run();

    bool columnIsInteger(int column) const;
    std::int64_t integerColumn(int column) const;
    std::string textColumn(int column) const;
    std::string blobColumn(int column) const;
    bool columnIsNull(int column) const;

private:
    SqliteConnection* m_connection;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace tovalin
