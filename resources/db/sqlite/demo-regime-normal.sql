-- The demo issuer as a normal-regime company (CRT 3) in Rio de Janeiro, with
-- its customers moved there too.  Run after demo.sql: the same sales then
-- take the ICMS situation of each sale item (060, 000, 020, 040), PIS and
-- COFINS at the issuer's rates, and the consumer-protection text of RJ.

UPDATE EMITENTE SET CRT = 3, IE = '85200011', CEP = '20040-002', TELEFONE = '(21) 2233-4455',
  ENDERECO = 'AV. RIO BRANCO', ENDERECO_NUMERO = '156', COMPLEMENTO = 'LOJA B',
  BAIRRO = 'CENTRO', CIDADE = 'Rio de Janeiro', UF = 'RJ', COD_MUNICIPIO_IBGE = '3304557'
WHERE COD_EMP = 1;
UPDATE PARAMETROS SET NFCE_UF = 'RJ';

INSERT INTO MUNICIPIOS (CODIGO_MUNICIPIO, DESCRICAO, UF) VALUES ('3304557', 'Rio de Janeiro', 'RJ');
INSERT INTO MUNICIPIOS (CODIGO_MUNICIPIO, DESCRICAO, UF) VALUES ('3303302', 'Niterói', 'RJ');
UPDATE CLIENTE SET CIDADE = 'Rio de Janeiro', CEP = '20031-170' WHERE CODIGO IN (1, 4);
UPDATE CLIENTE SET CIDADE = 'Niterói', CEP = '24020-005' WHERE CODIGO = 2;
