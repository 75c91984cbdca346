import { describe, expect, it } from 'vitest';
import { inTimeZone, TIME_ZONES } from '../../shell/format/timeZone.test-support';
import {
  addressDetailLines,
  addressFirstLine,
  coordinatesLine,
  deadlineLines,
  detailsLocationAddress,
  inspectionLine,
  locationLinks,
  locationPoint,
  referenceMonthName,
  tableLocationAddress,
} from './detailsRules';

const FULL = {
  addressLine1: 'Rua da Bahia',
  number: '1148',
  addressLine2: 'Apto 302',
  neighborhood: 'Centro',
  city: 'Belo Horizonte',
  state: 'MG',
  zipCode: '30160-011',
};

describe('address lines', () => {
  it.each([
    ['a full address', FULL, 'Rua da Bahia, 1148, Apto 302', ['Bairro: Centro', 'CEP: 30160-011', 'Cidade: Belo Horizonte - MG']],
    [
      'no number nor complement',
      { ...FULL, number: '', addressLine2: null },
      'Rua da Bahia',
      ['Bairro: Centro', 'CEP: 30160-011', 'Cidade: Belo Horizonte - MG'],
    ],
    ['only the street', { addressLine1: 'Rua A' }, 'Rua A', ['Bairro: -', 'CEP: -', 'Cidade: -']],
    ['a state without a city', { addressLine1: 'Rua A', state: 'SP' }, 'Rua A', ['Bairro: -', 'CEP: -', 'Cidade: - - SP']],
  ])('the address box of %s', (_case, address, first, rest) => {
    expect(addressFirstLine(address)).toBe(first);
    expect(addressDetailLines(address)).toEqual(rest);
  });

  it.each([
    ['the details view, full', detailsLocationAddress(FULL), 'Rua da Bahia, 1148, Apto 302, Centro, Belo Horizonte - MG'],
    [
      'the details view, without neighbourhood',
      detailsLocationAddress({ ...FULL, neighborhood: '' }),
      'Rua da Bahia, 1148, Apto 302, Belo Horizonte - MG',
    ],
    ['the details view, only the street', detailsLocationAddress({ addressLine1: 'Rua A' }), 'Rua A,  - '],
    ['the table view, full', tableLocationAddress(FULL), 'Rua da Bahia, Apto 302, Belo Horizonte MG'],
    ['the table view, without complement', tableLocationAddress({ ...FULL, addressLine2: '' }), 'Rua da Bahia, Belo Horizonte MG'],
  ])('the location dialog’s address line from %s', (_case, line, expected) => {
    expect(line).toBe(expected);
  });
});

describe('location', () => {
  const hosts = {
    googleMapsBaseUrl: 'https://maps.test',
    appleMapsBaseUrl: 'https://apple.test',
    openStreetMapBaseUrl: 'https://osm.test',
  };

  it('builds the three links, with the embedded map’s commas written as %2C', () => {
    const links = locationLinks({ lat: -19.9245, lng: -43.935 }, hosts);
    expect(links.googleMaps).toBe('https://maps.test/maps?q=-19.9245,-43.935');
    expect(links.appleMaps).toBe('https://apple.test/?ll=-19.9245,-43.935');
    expect(links.embed).toBe(
      'https://osm.test/export/embed.html?bbox=-43.94%2C-19.9295%2C-43.93%2C-19.9195&layer=mapnik&marker=-19.9245%2C-43.935',
    );
    // Read back, the box is 0.01 degree wide around the point.
    const bbox = new URL(links.embed).searchParams.get('bbox')!.split(',').map(Number);
    expect(bbox[2]! - bbox[0]!).toBeCloseTo(0.01, 9);
    expect(bbox[3]! - bbox[1]!).toBeCloseTo(0.01, 9);
  });

  it('keeps the bounding box free of binary noise', () => {
    // -46.6333 - 0.005 is -46.638299999999994 in binary floating point.
    expect(locationLinks({ lat: -23.5505, lng: -46.6333 }, hosts).embed).toContain('bbox=-46.6383%2C-23.5555%2C-46.6283%2C-23.5455&');
  });

  it.each([
    ['decimal texts', { latitude: '-23.5505200', longitude: '-46.6333090' }, { lat: -23.55052, lng: -46.633309 }],
    ['numbers', { latitude: -23.5, longitude: 0 }, { lat: -23.5, lng: 0 }],
    ['no longitude', { latitude: '-23.5', longitude: '' }, null],
    ['no latitude', { latitude: null, longitude: '-46.6' }, null],
    ['unreadable text', { latitude: 'abc', longitude: '-46.6' }, null],
  ])('reads %s as numbers', (_case, request, point) => {
    expect(locationPoint(request)).toEqual(point);
  });

  it('writes coordinates with seven decimals', () => {
    expect(coordinatesLine({ lat: -23.55052, lng: -46.6 })).toBe('-23.5505200, -46.6000000');
  });
});

describe('details texts', () => {
  it.each([
    ['2024-03', 'Março/2024'],
    ['2025-12', 'Dezembro/2025'],
    ['2025-01', 'Janeiro/2025'],
    ['', '-'],
    [null, '-'],
    ['2025-13', '-'],
  ])('the reference month %s reads %s', (month, text) => {
    expect(referenceMonthName(month)).toBe(text);
  });

  it.each(TIME_ZONES)('the deadline rows in %s', (zone) => {
    inTimeZone(zone, () => {
      expect(deadlineLines({ deadline: '2024-05-10', effectiveDeadline: '2024-05-20' })).toEqual({
        shown: '20/05/2024',
        original: 'Prazo original: 10/05/2024',
        pausedAt: null,
      });
      expect(
        deadlineLines({
          deadline: '2024-05-10T00:00:00.000Z',
          effectiveDeadline: '2024-05-10',
          deadlinePausedAt: '2024-05-08T23:30:00.000Z',
        }),
      ).toEqual({
        shown: '10/05/2024',
        original: null,
        pausedAt: 'Pausado em 08/05/2024',
      });
      expect(deadlineLines({ deadline: '2024-05-10', effectiveDeadline: null })).toEqual({
        shown: '10/05/2024',
        original: null,
        pausedAt: null,
      });
      expect(deadlineLines({})).toEqual({ shown: '-', original: null, pausedAt: null });
    });
  });

  it.each([
    [{ inspectionDate: '2025-03-12', inspectionTime: '14:30' }, '12/03/2025 às 14:30'],
    [{ inspectionDate: '2025-03-12', inspectionTime: '' }, '12/03/2025'],
    [{ inspectionDate: '', inspectionTime: '14:30' }, '-'],
  ])('the inspection of %j reads %s', (os, text) => {
    expect(inspectionLine(os)).toBe(text);
  });
});
