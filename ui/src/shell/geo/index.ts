export {
  addressFieldsFromLookup,
  cepDigits,
  lookupCep,
  type CepAddressFields,
  type CepLookupResult,
  type CepServiceOptions,
} from './cepLookup';
export { getCoordinatesFromCEP, type GeocodedAddress, type GeocodingOptions } from './geocoding';
export { locateAddress, type AddressQuery, type ServerGeocodingDeps } from './serverGeocoding';
