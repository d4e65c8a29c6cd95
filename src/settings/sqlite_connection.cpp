// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite_connection.h"

#include <sqlite3.h>
#include <utility>

namespace tovalin {

namespace {

// Opens SQLite databases, runs SQL on them and turns failing result codes into SqliteError. A
// connection owns the database handle; a statement owns its compiled SQL and points back to the
// connection for error text, so the connection must outlive it. Parameters are bound first, then
// step is called, and columns are read while it has returned true; reset readies the statement for
// another round. Error text belongs to the handle and is overwritten by later calls, so it is
// fetched straight after the failure.
[[noreturn]] void fail(sqlite3* db, int code)
{
    throw SqliteError(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

// A file name as a URI, for the open options that only URIs carry.
std::string fileUri(const std::string& file, const char* query)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : file) {
        const auto byte = static_cast<unsigned char>(c);
        // These characters would end or alter the path part of a URI, so they go as hex: a blank
        // (0x20) becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
        if (c == '%' || c == '?' || c == '#' || byte < 0x21 || byte > 0x7E) {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

} // namespace

SqliteConnection::SqliteConnection(const std::string& file, Mode mode)
{
    // NOMUTEX leaves out SQLite's own locking of the handle, so two threads must not use one
    // connection at the same time.
    const int code =
        mode == Mode::ReadWriteCreate
            ? sqlite3_open_v2(file.c_str(), &m_db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                              nullptr)
            : sqlite3_open_v2(fileUri(file, "mode=ro&immutable=1").c_str(), &m_db,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                              nullptr);
    if (code != SQLITE_OK) {
        // Copied before the close, which frees the handle's text.
        const std::string message = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
        // A failed open usually still yields a handle, and the destructor does not run when a
        // constructor throws, so it is released here.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(code, message);
    }
    // Keeps codes to the primary ones that callers compare with: 517, a kind of busy, arrives as 5
    // (517 & 0xFF).
    sqlite3_extended_result_codes(m_db, 0);
}

SqliteConnection::~SqliteConnection()
{
    // SQLite refuses to close while statements are unfinalized, so they must be destroyed first.
    sqlite3_close(m_db);
}

bool SqliteConnection::readOnly() const
{
    return sqlite3_db_readonly(m_db, "main") == 1;
}

void SqliteConnection::execute(std::string_view sql)
{
    // Every statement of the text, not only the first.
    const std::string text(sql);
    char* message = nullptr;
    const int code = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        // sqlite3_exec allocates the message; it is copied, then freed before the throw.
        const std::string reason = message != nullptr ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        throw SqliteError(code, reason);
    }
}

SqliteStatement SqliteConnection::prepare(std::string_view sql)
{
    return {*this, sql};
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, std::string_view sql)
    : m_connection(&connection)
{
    // The length is passed, so the view needs no terminating zero. Only the first statement in the
    // text is compiled.
    const int code = sqlite3_prepare_v2(connection.handle(), sql.data(),
                                        static_cast<int>(sql.size()), &m_statement, nullptr);
    if (code != SQLITE_OK) {
        fail(connection.handle(), code);
    }
}

// The source is left with null, which finalize ignores, so the statement is finalized once.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_connection(other.m_connection), m_statement(std::exchange(other.m_statement, nullptr))
{
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text)
{
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be
    // passed.
    const int code = sqlite3_bind_text(m_statement, index, text.data(),
                                       static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK) {
        fail(m_connection->handle(), code);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t number)
{
    const int code = sqlite3_bind_int64(m_statement, index, number);
    if (code != SQLITE_OK) {
        fail(m_connection->handle(), code);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, std::string_view bytes)
{
    const int code =
        sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    if (code != SQLITE_OK) {
        fail(m_connection->handle(), code);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    const int code = sqlite3_bind_null(m_statement, index);
    if (code != SQLITE_OK) {
        fail(m_connection->handle(), code);
    }
    return *this;
}

void SqliteStatement::reset()
{
    // Bound values survive a reset; a parameter not bound again keeps its old value.
    sqlite3_reset(m_statement);
}

bool SqliteStatement::step()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    fail(m_connection->handle(), code);
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

bool SqliteStatement::columnIsInteger(int column) const
{
    // Ask before textColumn or blobColumn reads the same column: their conversion can leave the
    // type undefined.
    return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER;
}

std::int64_t SqliteStatement::integerColumn(int column) const
{
    // Other types are converted: NULL gives 0, the text "12ab" gives 12.
    return sqlite3_column_int64(m_statement, column);
}

std::string SqliteStatement::textColumn(int column) const
{
    // The text is fetched before its size, since fetching may convert the value and change the
    // byte count.
    const auto* text = sqlite3_column_text(m_statement, column);
    return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(text),
                             static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
}

std::string SqliteStatement::blobColumn(int column) const
{
    // A zero-length blob also comes back as a null pointer; columnIsNull tells it from NULL.
    const void* bytes = sqlite3_column_blob(m_statement, column);
    return bytes == nullptr
               ? std::string()
               : std::string(static_cast<const char*>(bytes),
                             static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
}

bool SqliteStatement::columnIsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

} // namespace tovalin
