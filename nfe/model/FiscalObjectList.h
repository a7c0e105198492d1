// Owning list of model items.
//
// Items live on the heap, so the reference New() returns stays valid while
// other items are added or removed.  Copying a list copies every item: two
// notes never share an item.
#pragma once

#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// An index outside a list: an ordinary error the caller may catch and report.
class EListError : public std::out_of_range {
public:
  explicit EListError(int index)
      : std::out_of_range("Índice de lista fora dos limites (" + std::to_string(index) + ")") {}
};

template <typename T>
class TFiscalObjectList {
public:
  using ItemType = T;

  TFiscalObjectList() = default;
  TFiscalObjectList(const TFiscalObjectList &origem) { CopiarDe(origem); }
  TFiscalObjectList &operator=(const TFiscalObjectList &origem) {
    if (this != &origem) {
      TFiscalObjectList copia(origem);  // a failing copy leaves this list untouched
      FItems.swap(copia.FItems);
    }
    return *this;
  }
  TFiscalObjectList(TFiscalObjectList &&) noexcept = default;
  TFiscalObjectList &operator=(TFiscalObjectList &&) noexcept = default;
  ~TFiscalObjectList() = default;

  // Appends a fresh item (with its starting values) and returns it.
  T &New() {
    FItems.push_back(std::make_unique<T>());
    return *FItems.back();
  }
  T &Add() { return New(); }
  // Inserts a fresh item before `index` (0..Count()).
  T &Insert(int index) {
    if (index < 0 || index > Count()) throw EListError(index);
    return **FItems.insert(FItems.begin() + index, std::make_unique<T>());
  }

  T &Items(int index) { return *FItems[Verificar(index)]; }
  const T &Items(int index) const { return *FItems[Verificar(index)]; }
  T &GetItem(int index) { return Items(index); }
  const T &GetItem(int index) const { return Items(index); }
  T &operator[](int index) { return Items(index); }
  const T &operator[](int index) const { return Items(index); }
  // Replaces the item's contents with a copy of `valor`.
  void SetItem(int index, const T &valor) { Items(index) = valor; }

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  bool Empty() const noexcept { return FItems.empty(); }
  void Clear() noexcept { FItems.clear(); }
  void Delete(int index) { FItems.erase(FItems.begin() + Verificar(index)); }
  void Assign(const TFiscalObjectList &origem) { *this = origem; }

  // Range-for over the items themselves: for (auto &item : NFe.Det) ...
  template <typename Base, typename Ref>
  class Iterador {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::remove_reference_t<Ref> *;
    using reference = Ref;
    Iterador() = default;
    explicit Iterador(Base b) : FBase(b) {}
    Ref operator*() const { return **FBase; }
    pointer operator->() const { return &**FBase; }
    Iterador &operator++() {
      ++FBase;
      return *this;
    }
    Iterador operator++(int) {
      Iterador antes = *this;
      ++FBase;
      return antes;
    }
    friend bool operator==(const Iterador &a, const Iterador &b) { return a.FBase == b.FBase; }

  private:
    Base FBase{};
  };
  using iterator = Iterador<typename std::vector<std::unique_ptr<T>>::iterator, T &>;
  using const_iterator =
      Iterador<typename std::vector<std::unique_ptr<T>>::const_iterator, const T &>;
  iterator begin() { return iterator(FItems.begin()); }
  iterator end() { return iterator(FItems.end()); }
  const_iterator begin() const { return const_iterator(FItems.begin()); }
  const_iterator end() const { return const_iterator(FItems.end()); }

private:
  std::size_t Verificar(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return static_cast<std::size_t>(index);
  }
  void CopiarDe(const TFiscalObjectList &origem) {
    FItems.reserve(origem.FItems.size());
    for (const auto &item : origem.FItems) FItems.push_back(std::make_unique<T>(*item));
  }

  std::vector<std::unique_ptr<T>> FItems;
};
