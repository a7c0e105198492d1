// Canonical XML 1.0 (inclusive, without comments) of an element and its
// subtree, for the digest of a signature reference.
//
// libxml2's xmlC14NExecute serves every case but walks the whole document
// through a visibility callback; Subarvore writes the subtree directly in one
// pass, which is what makes signing cheap next to the RSA operation.  It
// declines (returns false) whatever it does not handle, and the caller then
// uses libxml2.  The two are compared byte for byte by the tests.
#pragma once

#include <string>
#include <vector>

struct _xmlDoc;   // xmlDoc
struct _xmlNode;  // xmlNode

namespace c14n {

// The canonical form of `apice` and its descendants, without the subtree of
// `excluido` (the enveloped signature; may be null), appended to `saida`.
// False, with `saida` as it was, when the apex inherits xml:* attributes or
// the subtree holds entity references or nodes of other kinds.
bool Subarvore(_xmlNode *apice, _xmlNode *excluido, std::string &saida);

// How libxml2 canonicalises: the xmlC14NMode value (Canonical XML 1.0 by
// default), with or without comments, and the InclusiveNamespaces prefixes of
// the exclusive form.
struct TModo {
  int Modo = 0;  // XML_C14N_1_0
  bool Comentarios = false;
  std::vector<std::string> Prefixos;
};

// The node set of `apice` and its descendants (the whole document when null)
// without the subtree of `excluido`, canonicalised by libxml2
// (xmlC14NExecute with a visibility filter).
std::string SubarvoreLibXml2(_xmlDoc *doc, _xmlNode *apice, _xmlNode *excluido,
                             const TModo &modo = {}, std::size_t tamanhoPrevisto = 4096);

}  // namespace c14n
