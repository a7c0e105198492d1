// The base every group of the document model derives from.
#pragma once

// Every group offers Assign(origem): a deep copy of the source's members.
template <typename T>
struct TFiscalGrupo {
  void Assign(const T &origem) { static_cast<T &>(*this) = origem; }
};
