// Failures of the communicator's own layer.  They derive from the fiscal
// exception so that one handler per sale catches database, file and service
// errors alike; the text is what the operator reads.
#pragma once

#include "nfe/model/FiscalException.h"

// Database connection or statement failure (Portuguese text, never a password).
class EBancoDados : public EFiscalDFeException {
public:
  using EFiscalDFeException::EFiscalDFeException;
};

// Invalid settings file or command line.
class EConfiguracao : public EFiscalDFeException {
public:
  using EFiscalDFeException::EFiscalDFeException;
};
