// An offscreen QGuiApplication for programs that write DANFE PDFs without a
// window of their own (the nfe tool, tests, benchmarks).  When the program
// already has an application object, nothing is created.
//
//   int main(int argc, char **argv) {
//     TAplicacaoGrafica aplicacao(argc, argv);
//     ... TFiscalNFeDANFEFR danfe; danfe.ImprimirDANFEPDF(&nota); ...
//   }
#pragma once

#include <memory>

class QGuiApplication;

class TAplicacaoGrafica {
public:
  // Qt keeps references to argc and argv: they must outlive this object.
  // Without them a fixed program name is used.
  TAplicacaoGrafica();
  TAplicacaoGrafica(int &argc, char **argv);
  ~TAplicacaoGrafica();
  TAplicacaoGrafica(const TAplicacaoGrafica &) = delete;
  TAplicacaoGrafica &operator=(const TAplicacaoGrafica &) = delete;

private:
  std::unique_ptr<QGuiApplication> FAplicacao;
};
