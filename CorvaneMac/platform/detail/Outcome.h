#pragma once

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace detail {

// How a piece of work ended: not yet, with a value (nothing for void), or with an exception.
template<typename T>
class Outcome {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool isSet() const { return m_state.index() != 0; }
    std::exception_ptr error() const
    {
        const auto* error = std::get_if<2>(&m_state);
        return error ? *error : nullptr;
    }

    void setValue(Value value) { m_state.template emplace<1>(std::move(value)); }
    void setError(std::exception_ptr error) { m_state.template emplace<2>(std::move(error)); }

    // Runs work and keeps what it returned or threw.
    template<typename Work>
    void capture(Work& work) noexcept
    {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                setValue({});
            } else {
                setValue(work());
            }
        } catch (...) {
            setError(std::current_exception());
        }
    }

    // The value (moved out), or the exception rethrown. Only once set.
    T take()
    {
        if (const auto error = this->error())
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(std::get<1>(m_state));
    }

private:
    std::variant<std::monostate, Value, std::exception_ptr> m_state;  // by index: void's Value is monostate too
};

}  // namespace detail
