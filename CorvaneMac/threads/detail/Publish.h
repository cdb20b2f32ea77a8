#pragma once

#include <utility>

// Sets a published field of a threads-subsystem model when the value differs, then announces it
// through its own signal and the model's changed().
template<typename Model, typename T>
void publish(Model& model, T& field, T value, void (Model::*signal)())
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(model.*signal)();
    Q_EMIT model.changed();
}
