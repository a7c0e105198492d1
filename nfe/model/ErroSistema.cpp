/*
 * Turns an errno code from a failed file operation into the Portuguese text the operator reads.
 * Codes that mean the same to the operator share one text.
 */
#include "nfe/model/ErroSistema.h"

#include <cerrno>
#include <cstring>

std::string DescricaoErroSistema(int erro) {
  switch (erro) {
    case ENOSPC:
      return "disco cheio (sem espaço livre no dispositivo)";
    case EDQUOT:
      return "cota de disco do usuário esgotada";
    case EFBIG:
      return "arquivo grande demais (o limite de tamanho de arquivo foi atingido)";
    case EACCES:
    case EPERM:
      return "permissão negada";
    case EROFS:
      return "o disco está somente para leitura";
    case ENOENT:
      return "arquivo ou pasta não encontrado";
    case ENOTDIR:
      return "parte do caminho não é uma pasta";
    case EISDIR:
      return "o nome é de uma pasta";
    case EIO:
      return "erro de entrada e saída no disco";
    case EMFILE:
    case ENFILE:
      return "arquivos abertos demais";
    case ENAMETOOLONG:
      return "nome de arquivo longo demais";
    default:
      // Any other code keeps the C library's own message, in whatever language its locale gives,
      // and adds the number so the code can still be identified.
      return std::string(std::strerror(erro)) + " (erro " + std::to_string(erro) + ")";
  }
}
