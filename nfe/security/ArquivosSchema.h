// Choosing the schema file of a document or service.  A schema folder holds
// the standard's .xsd files named base name + "_v" + version + ".xsd"
// ("nfe_v4.00.xsd", "envEvento_v1.00.xsd"); names are compared without
// regard to case.  When the exact version is missing, the highest version
// that is not above the one asked for serves (the layouts only ever add).
//
//   TListaArquivosSchema lista;
//   lista.Carregar("/opt/app/Schemas/");          // listed once, kept sorted
//   double versao = 4.10;
//   std::string nome = lista.Escolher("Nfe", versao);   // "nfe_v4.00.xsd", versao 4.00
//
// Only the folder's file names are read; the folder is listed again only
// when another folder is asked for (or with Recarregar).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A version as schema file names write it: two decimals and a point ("4.00").
std::string VersaoSchemaParaTexto(double versao);
// The number of such a text ("4.00" -> 4.0); 0 when it is not a number.
double TextoSchemaParaVersao(std::string_view texto);
// The version in a schema file name: the text between the last "_v" and
// ".xsd" ("nfe_v4.00.xsd" -> 4.0); 0 when there is none.
double VersaoDoArquivoSchema(std::string_view nomeArquivo);

class TListaArquivosSchema {
public:
  // Lists the .xsd files of `pasta` unless it is the folder listed last.
  // A folder without any .xsd file (or one that does not exist) raises
  // "Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta.
  void Carregar(const std::string &pasta);
  // Lists the folder again (its files changed).
  void Recarregar();
  // Forgets the listing.
  void Limpar();

  const std::string &Pasta() const { return FPasta; }
  // File names (without folder), sorted without regard to case.
  const std::vector<std::string> &Arquivos() const { return FArquivos; }

  // The file for `base` in `versao` (0: the unversioned base + ".xsd"), else
  // the highest version above 0 and not above `versao`.  `versao` becomes
  // the version of the file chosen (unchanged for the unversioned file).
  // Empty when none fits.
  std::string Escolher(std::string_view base, double &versao) const;

private:
  std::string FPasta;
  bool FCarregada = false;
  std::vector<std::string> FArquivos;
};
