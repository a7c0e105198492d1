// Errors that reach the operator carry the Portuguese text they will read.
#pragma once

#include <stdexcept>
#include <string>

class EFiscalDFeException : public std::runtime_error {
public:
  explicit EFiscalDFeException(const std::string &message) : std::runtime_error(message) {}
};

class EFiscalNFeException : public EFiscalDFeException {
public:
  using EFiscalDFeException::EFiscalDFeException;
};
