#pragma once
// A value or the text of why there is none: what functions that can fail
// return instead of an error out-parameter or a magic value. Shaped like
// std::expected<T, QString>: test it, then take value() or error().
#include <QString>

#include <optional>
#include <utility>

// The failure side of a Result, so that `return ResultError(text);` converts.
struct ResultError {
    explicit ResultError(QString text) : text(std::move(text)) {}
    QString text;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(const T &value) : m_value(value) {}
    Result(T &&value) : m_value(std::move(value)) {}
    Result(ResultError error) : m_error(std::move(error.text)) {}

    bool has_value() const { return m_value.has_value(); }
    explicit operator bool() const { return has_value(); }

    // Only when has_value().
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const & { return *m_value; }
    T &operator*() & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }
    T value_or(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    // Empty when has_value().
    const QString &error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(ResultError error) : m_failed(true), m_error(std::move(error.text)) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    const QString &error() const { return m_error; }

private:
    bool m_failed = false;
    QString m_error;
};

// The successful Result<void>.
inline Result<void> resultOk() { return {}; }
